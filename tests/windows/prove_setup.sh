#!/usr/bin/env bash
# The Windows setup under Wine, as a school would use it; run by
# `scripts/windows test` after the Windows tests:
#
#   1. a throwaway database on the test server with db/schema.sql, db/roles.sql
#      and db/demo.sql, and a login in the role lingotak_client;
#   2. a fresh Wine prefix; the setup installed silently with that login;
#   3. lingotak.exe on a headless X display: its main window and its connection;
#   4. a second start, refused with a message, while the first runs on;
#   5. the pupil lena logs in and answers the exercise 4HB9W through the
#      keyboard, one word wrong; its progress row and its wrong answer reach the
#      database exactly once; Beenden logs out;
#   6. the uninstaller leaves no program files.
#
# Environment: LT_ROOT, SETUP (the setup program), WORK (a folder of its own),
# and LT_PGHOST, LT_PGPORT, LT_PGUSER, LT_PGPASSWORD (a superuser, as
# scripts/test provides).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$LT_ROOT/scripts/lib.sh"

export PGHOST=$LT_PGHOST PGPORT=$LT_PGPORT PGUSER=$LT_PGUSER PGPASSWORD=$LT_PGPASSWORD
DB=lingotak_windows_$$
LOGIN=lingotak_windows_$$
LOGIN_PASSWORD=$(lt_random_password)
export WINEPREFIX=$WORK/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
INSTDIR=$WINEPREFIX/drive_c/Program\ Files/Lingotak
PROGRAM='C:\Program Files\Lingotak\lingotak.exe'
FIRST=

step() { lt_say "Windows proof: $*"; }
fail() {
    lt_say "Windows proof FAILED: $*" >&2
    if [[ -f $WORK/first.log ]]; then
        echo "--- lingotak.exe output" >&2
        tail -n 40 "$WORK/first.log" >&2
    fi
    [[ -n ${DISPLAY:-} ]] && lt_grab_screen "$WORK/failed.png" 2>/dev/null &&
        echo "screen: $WORK/failed.png" >&2
    exit 1
}
sql() { psql -X -q -At -v ON_ERROR_STOP=1 -d "$DB" "$@"; }

# shellcheck disable=SC2317 # called by the trap
cleanup() {
    [[ -n $FIRST ]] && kill "$FIRST" 2>/dev/null
    wineserver -k 2>/dev/null || true
    lt_xvfb_stop
    psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $DB" 2>/dev/null || true
    psql -X -q -d postgres -c "DROP ROLE IF EXISTS $LOGIN" 2>/dev/null || true
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: true once the command succeeds.
wait_for() {
    local seconds=$1 tries
    shift
    for ((tries = 0; tries < seconds * 2; tries++)); do
        "$@" && return 0
        sleep 0.5
    done
    return 1
}

# Message boxes are titled "Lingotak": focuses one and presses its default button.
BOXES=0
dismiss_box() {
    local box
    box=$(xdotool search --onlyvisible --name '^Lingotak$' 2>/dev/null | head -n 1)
    [[ -n $box ]] || return 1
    xdotool windowfocus --sync "$box" key --clearmodifiers Return
    BOXES=$((BOXES + 1))
    sleep 0.5
}
dismiss_boxes() { while dismiss_box; do :; done; }

# Types into the focused field of the main window, then presses Return.
type_line() {
    xdotool type --delay 60 -- "$1"
    xdotool key --clearmodifiers Return
    sleep 0.7
}

step "database $DB on $PGHOST:$PGPORT"
psql -X -q -v ON_ERROR_STOP=1 -d postgres -c "CREATE DATABASE $DB ENCODING 'UTF8' TEMPLATE template0"
sql -f - <"$LT_ROOT/db/schema.sql"
sql -f - <"$LT_ROOT/db/roles.sql"
sql -f - <"$LT_ROOT/db/demo.sql"
LT_PG_NEW_PASSWORD=$LOGIN_PASSWORD sql -v login="$LOGIN" <<'SQL'
\getenv pw LT_PG_NEW_PASSWORD
SELECT format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE lingotak_client', :'login', :'pw') \gexec
SQL

step "a fresh Wine prefix in $WINEPREFIX"
rm -rf "$WINEPREFIX"
mkdir -p "$WORK"
lt_xvfb_start "$WORK"
wineboot --init >"$WORK/wineboot.log" 2>&1 || fail "wineboot failed"
wineserver -w

step "silent installation of $(basename "$SETUP")"
wine "$SETUP" /S /DBHost=127.0.0.1 "/DBPort=$PGPORT" "/DBName=$DB" "/DBUser=$LOGIN" \
    "/DBPass=$LOGIN_PASSWORD" >"$WORK/setup.log" 2>&1 || fail "the setup failed"
wineserver -w
[[ -f $INSTDIR/lingotak.exe && -f $INSTDIR/config.xml ]] || fail "nothing installed in $INSTDIR"
iconv -f UTF-16 -t UTF-8 "$INSTDIR/config.xml" | grep -qF "<DBName>$DB</DBName>" ||
    fail "config.xml lacks the settings given to the setup"

sessions() {
    psql -X -At -d postgres -c "SELECT count(*) FROM pg_stat_activity WHERE usename = '$LOGIN'"
}
connected() { (($(sessions) >= 1)); }
ended() { ! kill -0 "$1" 2>/dev/null; }

step "first start"
wine "$PROGRAM" </dev/null >"$WORK/first.log" 2>&1 &
FIRST=$!
lt_wait_for_window "Zorvik Lernsoftware" 180 || fail "no main window"
wait_for 60 connected || fail "the program did not connect as $LOGIN"
dismiss_boxes
((BOXES == 0)) || fail "the first start showed $BOXES message box(es)"

step "second start"
wine "$PROGRAM" </dev/null >"$WORK/second.log" 2>&1 &
second=$!
wait_for 120 dismiss_box || fail "the second start showed no message"
wait_for 60 ended "$second" || fail "the second start did not end"
kill -0 "$FIRST" 2>/dev/null || fail "the first run ended with the second"

step "login of lena and the exercise 4HB9W"
main=$(xdotool search --onlyvisible --name '^Zorvik Lernsoftware' | head -n 1)
xdotool windowfocus --sync "$main"
xdotool type --delay 60 lena
xdotool key --clearmodifiers Tab
type_line Sonne7
dismiss_boxes
logged_in() { [[ $(sql -c "SELECT count(*) FROM usr_login_history WHERE usr_data_id = 2") -ge 1 ]]; }
wait_for 60 logged_in || fail "lena's login reached no login history"
xdotool type --delay 60 4HB9W
xdotool key --clearmodifiers Tab Return
sleep 3
dismiss_boxes
# The words in their order (word_exercise_id); the first one wrong in stage 1.
for word in katt book green mother cat book green mother cat book green mother; do
    type_line "$word"
    dismiss_boxes
done
wait_for 60 dismiss_box || true
dismiss_boxes

rows() {
    sql -c "SELECT (SELECT count(*) FROM usr_running_exercise
                    WHERE usr_data_id = 2 AND type_exercise_id = 2 AND exercise_done)
                   || ' ' ||
                   (SELECT count(*) FROM usr_running_login
                    WHERE usr_data_id = 2 AND usr_input = 'katt' AND exercise_level = 1)"
}
arrived() { [[ $(rows) == "1 1" ]]; }
wait_for 60 arrived || fail "rows in the database: $(rows) (progress, wrong answer)"
# Once means once: nothing arrives twice later (the outbox retries every few seconds).
sleep 10
[[ $(rows) == "1 1" ]] || fail "rows arrived twice: $(rows)"

step "Beenden"
xdotool windowfocus --sync "$main" key --clearmodifiers alt+F4
dismiss_boxes
wait_for 60 ended "$FIRST" || fail "the program did not end"
FIRST=
wineserver -w

step "uninstallation"
wine 'C:\Program Files\Lingotak\Deinstallieren.exe' /S >"$WORK/uninstall.log" 2>&1 ||
    fail "the uninstaller failed"
wineserver -w
# The uninstaller copies itself away and runs from there: give it time.
removed() { [[ ! -e $INSTDIR ]]; }
wait_for 60 removed || fail "left behind: $(find "$INSTDIR" | head)"
step "passed (setup $(du -h "$SETUP" | cut -f1))"
