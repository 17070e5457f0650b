#!/usr/bin/env bash
# Builds the Debian packages, installs the program's package and starts the
# installed /usr/bin/lingotak headless against a database of its own, through
# the settings file /etc/lingotak/config.xml that it reaches by the link
# /usr/lib/lingotak/config.xml. Passes when the login box appears and the
# program is connected as a member of lingotak_client. Also runs the validators
# of the desktop entry and the AppStream metainfo, and checks that the package
# lingotak-admin brings its manual and its settings file for the group
# lingotak-lehrer, whose message names that file to anyone outside the group.
#
# As root the package is installed on this machine with apt and the program
# runs as a user of the group lingotak; the package is purged again afterwards
# unless it was installed before. Otherwise it is unpacked into a temporary
# root whose settings link is pointed at the root's own /etc.
#
# Needs the server of scripts/test: LT_PGHOST, LT_PGPORT, LT_PGUSER (a
# superuser) and LT_PGPASSWORD.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

: "${LT_PGHOST:?}" "${LT_PGPORT:?}" "${LT_PGUSER:?}" "${LT_PGPASSWORD:?}"

TEST_USER=lingotak-ci # runs the installed program as root
DB_NAME=lt_installed_$$
APP_LOGIN=lt_installed_app
APP_PASSWORD=$(lt_random_password)
WORK_DIR=$(mktemp -d /tmp/lingotak-package-test.XXXXXX)
chmod 755 "$WORK_DIR"
INSTALLED_BEFORE=
ADMIN_INSTALLED_BEFORE=
SAVED_CONFIG=
LOCK_FD=

fail() {
    lt_say "FAIL: $*" >&2
    exit 1
}

super_psql() {
    PGPASSWORD=$LT_PGPASSWORD psql -X -q -v ON_ERROR_STOP=1 -h "$LT_PGHOST" -p "$LT_PGPORT" \
        -U "$LT_PGUSER" "$@"
}

# shellcheck disable=SC2317 # called by the trap
cleanup() {
    set +e
    if lt_is_root && [[ -n $LOCK_FD ]]; then
        if [[ -z $ADMIN_INSTALLED_BEFORE ]]; then
            DEBIAN_FRONTEND=noninteractive apt-get purge -y -q lingotak-admin >/dev/null 2>&1
        fi
        if [[ -z $INSTALLED_BEFORE ]]; then
            DEBIAN_FRONTEND=noninteractive apt-get purge -y -q lingotak >/dev/null 2>&1
        elif [[ -n $SAVED_CONFIG ]]; then
            cat "$SAVED_CONFIG" >/etc/lingotak/config.xml
        fi
    fi
    super_psql -d postgres -c "DROP DATABASE IF EXISTS $DB_NAME WITH (FORCE)" >/dev/null
    rm -rf "$WORK_DIR"
}
trap cleanup EXIT

# --- build and check the packages ------------------------------------------------

LT_PACKAGE_DIR=$WORK_DIR/packages "$LT_ROOT/scripts/package"
debs=("$WORK_DIR"/packages/lingotak_*_amd64.deb)
[[ -f ${debs[0]} ]] || fail "no lingotak_<version>_amd64.deb"
deb=${debs[0]}
lt_say "package: $(basename "$deb")"
admin_debs=("$WORK_DIR"/packages/lingotak-admin_*_amd64.deb)
admin_deb=
[[ -f ${admin_debs[0]} ]] && admin_deb=${admin_debs[0]}

# --- a database with the roles --------------------------------------------------

super_psql -d postgres -c "CREATE DATABASE $DB_NAME"
super_psql -d "$DB_NAME" -f "$LT_ROOT/db/schema.sql"
super_psql -d "$DB_NAME" -f "$LT_ROOT/db/roles.sql"
super_psql -d "$DB_NAME" -f "$LT_ROOT/db/demo.sql"
LT_PG_NEW_PASSWORD=$APP_PASSWORD super_psql -d postgres -v login="$APP_LOGIN" <<'SQL'
\getenv pw LT_PG_NEW_PASSWORD
SELECT format('CREATE ROLE %I', :'login')
WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'login') \gexec
SELECT format('ALTER ROLE %I LOGIN PASSWORD %L', :'login', :'pw') \gexec
SELECT format('GRANT lingotak_client TO %I', :'login') \gexec
SQL

# --- install -------------------------------------------------------------------

if lt_is_root; then
    # One install test at a time on this machine.
    exec {LOCK_FD}>/var/lock/lingotak-package-test.lock
    flock -w 600 "$LOCK_FD" || fail "another package test holds the lock"
    if dpkg-query -W -f='${Status}' lingotak 2>/dev/null | grep -q 'install ok installed'; then
        INSTALLED_BEFORE=yes
        SAVED_CONFIG=$WORK_DIR/config.xml.saved
        cp -p /etc/lingotak/config.xml "$SAVED_CONFIG"
    fi
    if dpkg-query -W -f='${Status}' lingotak-admin 2>/dev/null | grep -q 'install ok installed'; then
        ADMIN_INSTALLED_BEFORE=yes
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 \
        "$deb" ${admin_deb:+"$admin_deb"} </dev/null >"$WORK_DIR/apt.log" 2>&1 || {
        cat "$WORK_DIR/apt.log" >&2
        fail "apt-get install $deb $admin_deb"
    }
    ROOT=
    getent passwd "$TEST_USER" >/dev/null ||
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$TEST_USER"
    usermod -a -G lingotak "$TEST_USER"
    [[ $(stat -c '%a %U %G' /etc/lingotak/config.xml) == '640 root lingotak' ]] ||
        fail "/etc/lingotak/config.xml is $(stat -c '%a %U %G' /etc/lingotak/config.xml), not 640 root lingotak"
    ! runuser -u nobody -- test -r /etc/lingotak/config.xml ||
        fail "a user outside the group lingotak can read the settings"
    [[ -d /usr/local/share/Zorvik-LT/Sound ]] || fail "the package made no sound folder"
    cmp -s /usr/share/lingotak/Standard.mp3 /usr/local/share/Zorvik-LT/Sound/Standard.mp3 ||
        fail "the package put no fallback sound into the sound folder"
    if [[ -n $admin_deb ]]; then
        [[ $(stat -c '%a %U %G' /etc/lingotak/admin.xml) == '640 root lingotak-lehrer' ]] ||
            fail "/etc/lingotak/admin.xml is $(stat -c '%a %U %G' /etc/lingotak/admin.xml), not 640 root lingotak-lehrer"
        # Outside the group the tool names the file it may not read.
        admin_err=$(runuser -u nobody -- env -i HOME=/nonexistent /usr/bin/lingotak-admin uebungen 2>&1 >/dev/null) &&
            fail "lingotak-admin ran for a user outside the group lingotak-lehrer"
        [[ $admin_err == *"Einstellungsdatei /etc/lingotak/admin.xml"*"lingotak-lehrer"* ]] ||
            fail "lingotak-admin said: $admin_err"
    fi
    run_as=(runuser -u "$TEST_USER" --)
    sound_share=/usr/local/share
else
    ROOT=$WORK_DIR/root
    dpkg-deb -x "$deb" "$ROOT"
    [[ -z $admin_deb ]] || dpkg-deb -x "$admin_deb" "$ROOT"
    ln -sfn "$ROOT/etc/lingotak/config.xml" "$ROOT/usr/lib/lingotak/config.xml"
    mkdir -p "$ROOT/usr/local/share/Zorvik-LT/Sound"
    run_as=()
    sound_share=$ROOT/usr/local/share
fi

[[ $(head -c 3 "$ROOT/usr/share/lingotak/Standard.mp3" | od -An -tx1) =~ (49 44 33|ff f) ]] ||
    fail "the package holds no spoken Standard.mp3"
[[ $(readlink -f "$ROOT/usr/bin/lingotak") == "$ROOT/usr/lib/lingotak/lingotak" ]] ||
    fail "/usr/bin/lingotak does not lead to /usr/lib/lingotak/lingotak"
[[ $(readlink -f "$ROOT/usr/lib/lingotak/config.xml") == "$ROOT/etc/lingotak/config.xml" ]] ||
    fail "/usr/lib/lingotak/config.xml does not lead to /etc/lingotak/config.xml"

desktop-file-validate "$ROOT/usr/share/applications/lingotak.desktop" || fail "desktop-file-validate"
if [[ -n $admin_deb ]]; then
    [[ -f $ROOT/usr/share/man/man1/lingotak-admin.1.gz ]] || fail "no manual page lingotak-admin(1)"
    [[ -f $ROOT/etc/lingotak/admin.xml ]] || fail "no /etc/lingotak/admin.xml"
    dpkg-deb -I "$admin_deb" conffiles | grep -qx /etc/lingotak/admin.xml ||
        fail "/etc/lingotak/admin.xml is no conffile of $(basename "$admin_deb")"
    # The teachers' window comes with the tool, in the Education menu.
    [[ -x $ROOT/usr/bin/lingotak-lehrer ]] || fail "no /usr/bin/lingotak-lehrer"
    desktop-file-validate "$ROOT/usr/share/applications/de.zorvik.lingotak.lehrer.desktop" ||
        fail "desktop-file-validate de.zorvik.lingotak.lehrer.desktop"
    [[ -f $ROOT/usr/share/icons/hicolor/scalable/apps/lingotak-lehrer.svg ]] ||
        fail "no icon lingotak-lehrer.svg"
fi
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/de.zorvik.lingotak.metainfo.xml" || fail "appstreamcli validate"

# The settings, as an administrator writes them: the template's file, its owner
# and mode kept.
config_lines=$(
    lt_xml_element DBHost "$LT_PGHOST"
    lt_xml_element DBPort "$LT_PGPORT"
    lt_xml_element DBMode local
    lt_xml_element AppPath /usr/lib/lingotak/
    lt_xml_element DBUser "$APP_LOGIN"
    lt_xml_element DBName "$DB_NAME"
    lt_xml_element DBPass "$APP_PASSWORD"
)
printf '<?xml version="1.0" encoding="UTF-8"?>\n<config>\n%s\n</config>\n' "$config_lines" \
    >"$ROOT/etc/lingotak/config.xml"

# --- start it ------------------------------------------------------------------

RUN_DIR=$WORK_DIR/run
mkdir -p "$RUN_DIR"
lt_is_root && chown "$TEST_USER" "$RUN_DIR"
# The checkout may be private to its owner (a clone under mktemp -d): the test
# user runs copies of the scripts it needs from the readable work folder.
SCRIPTS_DIR=$WORK_DIR/tree
mkdir -p "$SCRIPTS_DIR/scripts" "$SCRIPTS_DIR/tests/install"
cp "$LT_ROOT/scripts/lib.sh" "$SCRIPTS_DIR/scripts/"
cp "$LT_ROOT/tests/install/start_installed.sh" "$LT_ROOT/tests/install/login_box.py" \
    "$SCRIPTS_DIR/tests/install/"
chmod -R a+rX "$SCRIPTS_DIR"
"${run_as[@]}" env -i PATH=/usr/bin:/bin HOME="$RUN_DIR" LANG=C.UTF-8 \
    LT_ROOT="$SCRIPTS_DIR" RUN_DIR="$RUN_DIR" XDG_DATA_DIRS="$sound_share:/usr/share" \
    PROGRAM="$ROOT/usr/bin/lingotak" \
    PGHOST="$LT_PGHOST" PGPORT="$LT_PGPORT" PGUSER="$APP_LOGIN" PGPASSWORD="$APP_PASSWORD" \
    PGDATABASE="$DB_NAME" \
    bash "$SCRIPTS_DIR/tests/install/start_installed.sh" || fail "the installed program"
lt_say "PASS: the installed program shows its login box, connected as lingotak_client"
