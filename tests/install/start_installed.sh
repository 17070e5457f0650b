#!/usr/bin/env bash
# Part of test_package.sh, run as the user who starts the installed program:
# a headless X display and a session bus with the accessibility bus, the
# program on them, then login_box.py and a look at the server's sessions.
# Environment: PROGRAM, RUN_DIR, and PGHOST, PGPORT, PGUSER, PGPASSWORD,
# PGDATABASE of the login that the program's settings name.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$LT_ROOT/scripts/lib.sh"

export XDG_RUNTIME_DIR=$RUN_DIR/runtime
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
trap lt_xvfb_stop EXIT
lt_xvfb_start "$RUN_DIR"

# Qt speaks to the accessibility bus only when asked to or when a screen
# reader is on.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
# shellcheck disable=SC2016 # expanded by the inner shell, from the environment
dbus-run-session -- bash -c '
    set -u
    "$PROGRAM" </dev/null >"$RUN_DIR/program.log" 2>&1 &
    program=$!
    status=0
    /usr/bin/python3 "$LT_ROOT/tests/install/login_box.py" 90 --dump || status=1
    if [[ $status == 0 ]]; then
        # The program holds its connection open: a session of the login that
        # only config.xml names shows it read the file through the link.
        sessions=$(psql -X -At -c "SELECT count(*) FROM pg_stat_activity
                                   WHERE usename = current_user AND pid <> pg_backend_pid()")
        if [[ $sessions -lt 1 ]]; then
            echo "the program has no connection as $PGUSER" >&2
            status=1
        fi
    fi
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    if [[ $status != 0 ]]; then
        echo "--- program output" >&2
        cat "$RUN_DIR/program.log" >&2
    fi
    exit $status
'
