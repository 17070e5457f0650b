# shellcheck shell=bash
# Functions shared by scripts/run and scripts/test. Source this file from a
# script that runs with `set -euo pipefail`; it sets no shell options itself.
#
# Settings taken from the environment:
#   LT_BUILD_DIR  build folder (default: <repository>/build)

LT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LT_BUILD_DIR=${LT_BUILD_DIR:-$LT_ROOT/build}

# The PostgreSQL major version: LT_PG_VERSION if set, else the newest server
# installed, else the one Debian's postgresql package stands for on this release.
lt_pg_version() {
    local bin newest=
    for bin in /usr/lib/postgresql/*/bin/postgres; do
        [[ -x $bin ]] || continue
        bin=${bin#/usr/lib/postgresql/}
        bin=${bin%%/*}
        if [[ -z $newest ]] || ((bin > newest)); then newest=$bin; fi
    done
    if [[ -z $newest ]]; then
        newest=$(apt-cache depends postgresql 2>/dev/null |
            sed -n 's/^ *Depends: postgresql-\([0-9][0-9]*\)$/\1/p' | head -n 1)
    fi
    printf '%s' "${newest:-15}"
}
LT_PG_VERSION=${LT_PG_VERSION:-$(lt_pg_version)}
LT_PG_BIN=/usr/lib/postgresql/$LT_PG_VERSION/bin

# Debian packages for building, testing and running Lingotak and its demo.
# qt6-charts-dev does not pull libqt6opengl6-dev; QtMultimedia needs both
# GStreamer plugin sets; php, sodium and aiosmtpd serve the verification
# endpoint and the mail tests; PL/Python with argon2 checks the pupils' passwords
# on the server; DejaVu Sans Condensed stands in for Tahoma;
# lingotak-admin speaks and encodes its sounds with the eSpeak NG and LAME
# libraries, and its tests decode them with mpg123; SQLite keeps the practice
# records on the pupil's computer until the database has them.
# PgBouncer stands between the program and the server in the pooler tests and in
# bench/load. Qt's German translations give the teachers' desk German file, print
# and question dialogs.
LT_PACKAGES=(
    cmake g++ make pkg-config ccache
    qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-multimedia-dev qt6-svg-dev
    qt6-translations-l10n
    libpq-dev libcurl4-openssl-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    "postgresql-$LT_PG_VERSION" "postgresql-plpython3-$LT_PG_VERSION" python3-argon2 xvfb xauth xdotool espeak-ng lame fonts-dejavu-extra
    php-cli php-pgsql libsodium-dev python3-aiosmtpd libsqlite3-dev pgbouncer
    libespeak-ng-dev libmp3lame-dev libmpg123-dev clang-format
    file dpkg-dev lintian desktop-file-utils appstream gstreamer1.0-tools
    dbus-daemon at-spi2-core gsettings-desktop-schemas python3-pyatspi x11-utils
)

lt_say() { printf 'lingotak: %s\n' "$*"; }
lt_die() {
    printf 'lingotak: %s\n' "$*" >&2
    exit 1
}

lt_is_root() { [[ $(id -u) -eq 0 ]]; }

# Runs a command as root, through sudo when we are not root already.
lt_as_root() {
    if lt_is_root; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        lt_die "root rights are needed for: $* (run as root or install sudo)"
    fi
}

# Installs the packages of LT_PACKAGES that are missing; does nothing, not
# even a package-list update, when all are there.
lt_install_packages() {
    local pkg status missing=()
    for pkg in "${LT_PACKAGES[@]}"; do
        status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
        [[ $status == 'install ok installed' ]] || missing+=("$pkg")
    done
    ((${#missing[@]} == 0)) && return 0
    lt_say "installing ${missing[*]}"
    lt_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    lt_as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q "${missing[@]}" </dev/null
}

# Fails when a C++ file differs from the project's .clang-format.
lt_check_format() {
    lt_say "checking the C++ format"
    (cd "$LT_ROOT" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
}

# The compiler cache, when installed, shares object files between build folders
# and runs; paths below the repository count relative to it, so build/ and
# build-package/ share their objects.
export CCACHE_BASEDIR=$LT_ROOT CCACHE_NOHASHDIR=true
lt_launcher() {
    if command -v ccache >/dev/null; then
        printf '%s' -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    fi
}

# lt_build [CMAKE_OPTION...] [-- TARGET...]: configures the build folder
# (RelWithDebInfo, the compiler cache when there is one, CMake's file API query for
# the include check) and builds the targets named, or everything.
lt_build() {
    [[ -f $LT_ROOT/CMakeLists.txt ]] || lt_die "no CMakeLists.txt in $LT_ROOT"
    local options=() targets=()
    while (($#)); do
        if [[ $1 == -- ]]; then
            shift
            targets=("$@")
            break
        fi
        options+=("$1")
        shift
    done
    lt_say "building ${targets[*]:-everything} in $LT_BUILD_DIR"
    mkdir -p "$LT_BUILD_DIR/.cmake/api/v1/query"
    touch "$LT_BUILD_DIR/.cmake/api/v1/query/codemodel-v2"
    cmake -S "$LT_ROOT" -B "$LT_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo $(lt_launcher) "${options[@]}"
    if ((${#targets[@]})); then
        cmake --build "$LT_BUILD_DIR" -j2 --target "${targets[@]}"
    else
        cmake --build "$LT_BUILD_DIR" -j2
    fi
}

# Fails when a source file includes a header of a library its own does not link.
lt_check_includes() {
    lt_say "checking the includes against the link graph"
    python3 "$LT_ROOT/scripts/check_includes.py" "$LT_BUILD_DIR"
}

# A random password of letters and digits.
lt_random_password() {
    local pw
    pw=$(head -c 64 /dev/urandom | base64 -w0 | tr -dc 'A-Za-z0-9')
    printf '%s' "${pw:0:24}"
}

# ---------------------------------------------------------------------------
# PostgreSQL clusters
#
# A cluster lives in one data folder (PGDATA). It listens on 127.0.0.1 only,
# on a port chosen when it starts, and keeps its Unix socket inside PGDATA,
# where only its owner can reach it: local connections of the owner are
# trusted, TCP connections need a password. initdb and postgres refuse to run
# as root, so a root caller runs them as the postgres system user.
# ---------------------------------------------------------------------------

# Runs a command as the owner of our clusters.
lt_as_pg_owner() {
    if lt_is_root; then
        (cd / && runuser -u postgres -- "$@")
    else
        "$@"
    fi
}

# Hands files or folders to the cluster owner (only needed when root).
lt_give_to_pg_owner() {
    if lt_is_root; then
        chown postgres:postgres "$@"
    fi
}

# Sets LT_FREE_PORT to a TCP port on 127.0.0.1 that nothing listens on.
lt_find_free_port() {
    local port tries
    for ((tries = 0; tries < 200; tries++)); do
        port=$((20000 + RANDOM % 30000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            LT_FREE_PORT=$port
            return 0
        fi
    done
    lt_die "found no free port on 127.0.0.1"
}

# lt_pg_init PGDATA SUPERUSER: creates a new cluster in PGDATA.
lt_pg_init() {
    local pgdata=$1 superuser=$2
    if lt_is_root; then
        mkdir -p "$pgdata"
        chmod 700 "$pgdata"
        lt_give_to_pg_owner "$pgdata"
    fi
    lt_as_pg_owner "$LT_PG_BIN/initdb" -D "$pgdata" -U "$superuser" \
        --encoding=UTF8 --no-locale \
        --auth-local=trust --auth-host=scram-sha-256 >/dev/null
    # A quote in the path is doubled for the configuration file.
    lt_as_pg_owner tee -a "$pgdata/postgresql.conf" >/dev/null <<EOF

# Lingotak: loopback only; the socket stays inside the data folder.
listen_addresses = '127.0.0.1'
unix_socket_directories = '${pgdata//\'/\'\'}'
EOF
}

# lt_pg_append_conf PGDATA LINE...: adds settings to the cluster's configuration.
lt_pg_append_conf() {
    local pgdata=$1
    shift
    printf '%s\n' "$@" | lt_as_pg_owner tee -a "$pgdata/postgresql.conf" >/dev/null
}

lt_pg_is_running() {
    lt_as_pg_owner "$LT_PG_BIN/pg_ctl" -D "$1" status >/dev/null 2>&1
}

# lt_pg_start PGDATA: starts the cluster on a free loopback port and sets
# LT_PG_PORT. Another program may take the port between the check and the
# start, so a failed start is tried again on another port.
lt_pg_start() {
    local pgdata=$1 attempt
    for attempt in 1 2 3; do
        lt_find_free_port
        if lt_as_pg_owner "$LT_PG_BIN/pg_ctl" -D "$pgdata" -l "$pgdata/server.log" \
            -o "-p $LT_FREE_PORT" -w -t 60 start >/dev/null; then
            LT_PG_PORT=$LT_FREE_PORT
            return 0
        fi
        lt_say "PostgreSQL did not start on port $LT_FREE_PORT (attempt $attempt)"
    done
    tail -n 20 "$pgdata/server.log" >&2 || true
    lt_die "could not start PostgreSQL in $pgdata"
}

# lt_pg_running_port PGDATA: sets LT_PG_PORT to the port of the running cluster.
lt_pg_running_port() {
    LT_PG_PORT=$(sed -n 4p "$1/postmaster.pid")
    [[ $LT_PG_PORT =~ ^[0-9]+$ ]] || lt_die "cannot read the port from $1/postmaster.pid"
}

# lt_pg_stop PGDATA [MODE]: stops the cluster if it runs (MODE: fast, immediate).
lt_pg_stop() {
    local pgdata=$1 mode=${2:-fast}
    [[ -f $pgdata/postmaster.pid ]] || return 0
    lt_as_pg_owner "$LT_PG_BIN/pg_ctl" -D "$pgdata" -m "$mode" -w -t 60 stop >/dev/null
}

# lt_pg_admin_psql PGDATA PORT [PSQL ARGS...]: psql as the superuser "postgres"
# over the cluster's socket; statements come from the arguments or stdin.
lt_pg_admin_psql() {
    local pgdata=$1 port=$2
    shift 2
    lt_as_pg_owner "$LT_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 \
        -h "$pgdata" -p "$port" -U postgres -d postgres "$@"
}

# lt_pg_set_password PGDATA PORT ROLE PASSWORD [SUPERUSER]: creates a login
# role, or gives an existing one the password. The password reaches psql in
# its environment, never on a command line, where every user could read it.
lt_pg_set_password() {
    local pgdata=$1 port=$2 role=$3 attributes=LOGIN
    [[ ${5:-} == SUPERUSER ]] && attributes='LOGIN SUPERUSER'
    LT_PG_NEW_PASSWORD=$4 lt_pg_admin_psql "$pgdata" "$port" -v role="$role" \
        -v attributes="$attributes" <<'SQL'
\getenv pw LT_PG_NEW_PASSWORD
SELECT format('CREATE ROLE %I', :'role')
WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'role') \gexec
SELECT format('ALTER ROLE %I %s PASSWORD %L', :'role', :'attributes', :'pw') \gexec
SQL
}

# lt_pg_create_db PGDATA PORT NAME OWNER: creates the database unless it exists.
lt_pg_create_db() {
    local pgdata=$1 port=$2 name=$3 owner=$4
    lt_pg_admin_psql "$pgdata" "$port" -v name="$name" -v owner="$owner" <<'SQL'
SELECT format('CREATE DATABASE %I OWNER %I ENCODING ''UTF8'' TEMPLATE template0',
              :'name', :'owner')
WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = :'name') \gexec
SQL
}

# lt_pg_apply_roles PGDATA PORT DBNAME: creates the roles of db/roles.sql and
# grants their rights on the tables of DBNAME (run schema.sql first).
lt_pg_apply_roles() {
    lt_pg_admin_psql "$1" "$2" -d "$3" -f - <"$LT_ROOT/db/roles.sql"
}

# lt_pg_login_in_role PGDATA PORT LOGIN PASSWORD GROUP: a login role that has
# the rights of GROUP (one of the roles of db/roles.sql) and nothing else.
lt_pg_login_in_role() {
    local pgdata=$1 port=$2 login=$3 password=$4 group=$5
    lt_pg_set_password "$pgdata" "$port" "$login" "$password"
    lt_pg_admin_psql "$pgdata" "$port" -v login="$login" -v group="$group" <<'SQL'
SELECT format('GRANT %I TO %I', :'group', :'login') \gexec
SQL
}

# ---------------------------------------------------------------------------
# config.xml
# ---------------------------------------------------------------------------

# The replacements are quoted: bash 5.2 would otherwise put the matched text
# in place of each "&".
lt_xml_escape() {
    local s=$1
    s=${s//&/"&amp;"}
    s=${s//</"&lt;"}
    s=${s//>/"&gt;"}
    s=${s//\"/"&quot;"}
    s=${s//\'/"&apos;"}
    printf '%s' "$s"
}

# lt_xml_element NAME VALUE: one setting line of config.xml, value escaped.
lt_xml_element() {
    printf '  <%s>%s</%s>\n' "$1" "$(lt_xml_escape "$2")" "$1"
}

# lt_write_config FILE PORT DBUSER DBNAME DBPASS [ELEMENT_LINE...]
# Writes config.xml for a database on 127.0.0.1. Further settings (mail,
# verification endpoint) come as ready lines made with lt_xml_element.
lt_write_config() {
    local file=$1 port=$2 user=$3 dbname=$4 pass=$5
    shift 5
    local tmp=$file.tmp.$$
    rm -f "$tmp"
    # It holds the database password: private from its first byte, and made afresh
    # (noclobber), never through a file or link that is there already.
    (
        umask 077
        set -o noclobber
        {
            printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<config>'
            lt_xml_element DBHost 127.0.0.1
            lt_xml_element DBPort "$port"
            lt_xml_element DBMode local
            lt_xml_element AppPath "$(dirname "$file")/"
            lt_xml_element DBUser "$user"
            lt_xml_element DBName "$dbname"
            lt_xml_element DBPass "$pass"
            if (($# > 0)); then
                printf '%s\n' "$@"
            fi
            printf '%s\n' '</config>'
        } >"$tmp"
    )
    mv -f "$tmp" "$file"
}

# ---------------------------------------------------------------------------
# Speech for the benchmarks (the demo's sounds come from lingotak-admin)
# ---------------------------------------------------------------------------

# lt_speak_mp3 VOICE TEXT FILE: speaks TEXT with espeak-ng into an MP3 file.
lt_speak_mp3() {
    local voice=$1 text=$2 file=$3
    local wav=$file.tmp.wav mp3=$file.tmp.mp3
    espeak-ng -v "$voice" -w "$wav" --stdin <<<"$text"
    lame --quiet "$wav" "$mp3"
    rm -f "$wav"
    mv -f "$mp3" "$file"
}

# ---------------------------------------------------------------------------
# Demo mail server
#
# tools/mail/smtp_sink.py on a free loopback port, with a login whose password
# is made once; every mail it receives is stored as a file. Like the database
# it keeps running after Lingotak ends, and the next run reuses it.
# ---------------------------------------------------------------------------

LT_MAIL_USER=lingotak-demo

# lt_mail_start DIR: starts the mail server unless it runs already; DIR/mails
# takes the mails (<n>.eml as received, <n>.txt decoded), DIR/server.log,
# DIR/pid and DIR/password belong to the server. Sets LT_MAIL_PORT and
# LT_MAIL_PASS. The password reaches the server in its environment only.
lt_mail_start() {
    local dir=$1 pid tries old_umask
    # The password, the mails (names and addresses of the requesters) and the log are
    # the user's alone; folders of earlier versions are narrowed.
    (umask 077 && mkdir -p "$dir/mails")
    chmod -R go-rwx "$dir"
    if [[ ! -s $dir/password ]]; then
        (umask 077 && lt_random_password >"$dir/password")
    fi
    LT_MAIL_PASS=$(cat "$dir/password")
    pid=$(cat "$dir/pid" 2>/dev/null || true)
    if [[ $pid =~ ^[0-9]+$ ]] && grep -qs smtp_sink.py "/proc/$pid/cmdline"; then
        LT_MAIL_PORT=$(sed -n '1s/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/server.log")
        [[ -n $LT_MAIL_PORT ]] && return 0
    fi
    # Its own session, so that stopping Lingotak from the terminal leaves it running.
    # The server and its log start with a private umask (not in a subshell, whose
    # background child we could not wait for).
    old_umask=$(umask)
    umask 077
    LT_SMTP_PASS=$LT_MAIL_PASS setsid /usr/bin/python3 "$LT_ROOT/tools/mail/smtp_sink.py" \
        --dir "$dir/mails" --user "$LT_MAIL_USER" </dev/null >"$dir/server.log" 2>&1 &
    pid=$!
    umask "$old_umask"
    printf '%s\n' "$pid" >"$dir/pid"
    for ((tries = 0; tries < 100; tries++)); do
        LT_MAIL_PORT=$(sed -n '1s/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/server.log")
        [[ -n $LT_MAIL_PORT ]] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$dir/server.log" >&2
    lt_die "could not start the mail server (log: $dir/server.log)"
}

# The mail settings of config.xml for the server of lt_mail_start.
lt_mail_config_lines() {
    lt_xml_element SMTPHost 127.0.0.1
    lt_xml_element SMTPPort "$LT_MAIL_PORT"
    lt_xml_element SMTPUser "$LT_MAIL_USER"
    lt_xml_element SMTPPass "$LT_MAIL_PASS"
    lt_xml_element MailFrom lingotak-demo@localhost
    lt_xml_element MailTo info@localhost
}

# ---------------------------------------------------------------------------
# Demo verification endpoint
#
# tools/verify/veryfi_lt.php under PHP's built-in web server on a free loopback
# port; it records the caller's address in the table veryfi. Like the mail
# server it keeps running after Lingotak ends; the next run reuses it as long
# as the database still listens on the same port.
# ---------------------------------------------------------------------------

# lt_verify_start DIR PGPORT DBNAME DBUSER DBPASS: starts the endpoint unless it
# runs already for PGPORT; DIR/pid, DIR/port, DIR/pg-port and DIR/server.log
# belong to it. Sets LT_VERIFY_PORT. The database settings reach PHP in its
# environment only.
lt_verify_start() {
    local dir=$1 pgport=$2 dbname=$3 dbuser=$4 dbpass=$5 pid attempt tries old_umask
    # Its log holds the callers' addresses.
    (umask 077 && mkdir -p "$dir")
    chmod -R go-rwx "$dir"
    pid=$(cat "$dir/pid" 2>/dev/null || true)
    if [[ $pid =~ ^[0-9]+$ ]] && grep -qs veryfi_lt.php "/proc/$pid/cmdline"; then
        if [[ $(cat "$dir/pg-port" 2>/dev/null) == "$pgport" ]]; then
            LT_VERIFY_PORT=$(cat "$dir/port")
            return 0
        fi
        kill "$pid" 2>/dev/null || true # it writes to a database port that is gone
    fi
    for attempt in 1 2 3; do
        lt_find_free_port
        old_umask=$(umask)
        umask 077
        LT_VERIFY_DSN="pgsql:host=127.0.0.1;port=$pgport;dbname=$dbname" \
            LT_VERIFY_USER=$dbuser LT_VERIFY_PASSWORD=$dbpass \
            setsid "$LT_ROOT/tools/verify/serve.sh" "$LT_FREE_PORT" \
            </dev/null >"$dir/server.log" 2>&1 &
        pid=$!
        umask "$old_umask"
        for ((tries = 0; tries < 50; tries++)); do
            if (exec 3<>"/dev/tcp/127.0.0.1/$LT_FREE_PORT") 2>/dev/null; then
                printf '%s\n' "$pid" >"$dir/pid"
                printf '%s\n' "$LT_FREE_PORT" >"$dir/port"
                printf '%s\n' "$pgport" >"$dir/pg-port"
                LT_VERIFY_PORT=$LT_FREE_PORT
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$pid" 2>/dev/null || true
        lt_say "the verification endpoint did not start on port $LT_FREE_PORT (attempt $attempt)"
    done
    cat "$dir/server.log" >&2
    lt_die "could not start the verification endpoint (log: $dir/server.log)"
}

# ---------------------------------------------------------------------------
# A headless X display, for the installed-program test and the screenshot
# ---------------------------------------------------------------------------

# lt_xvfb_start DIR: starts Xvfb with one 1024 x 768 screen on a free display
# number and sets DISPLAY and LT_XVFB_PID; DIR takes its log.
lt_xvfb_start() {
    local dir=$1 fifo=$1/xvfb-display tries number=
    rm -f "$fifo"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" \
        </dev/null >"$dir/xvfb.log" 2>&1 &
    LT_XVFB_PID=$!
    # The display number arrives on the pipe once the server is ready.
    read -r -t 30 number <"$fifo" || true
    rm -f "$fifo"
    [[ $number =~ ^[0-9]+$ ]] || {
        cat "$dir/xvfb.log" >&2
        lt_die "Xvfb did not start"
    }
    export DISPLAY=:$number
    for ((tries = 0; tries < 50; tries++)); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    lt_die "Xvfb on $DISPLAY does not answer"
}

lt_xvfb_stop() {
    if [[ -n ${LT_XVFB_PID:-} ]]; then
        kill "$LT_XVFB_PID" 2>/dev/null || true
        wait "$LT_XVFB_PID" 2>/dev/null || true
        LT_XVFB_PID=
    fi
}

# lt_wait_for_window TITLE SECONDS: waits until a window whose title begins with
# TITLE exists on DISPLAY (Qt adds " — <application>" to it).
lt_wait_for_window() {
    local title=$1 seconds=$2 tries
    for ((tries = 0; tries < seconds * 10; tries++)); do
        xwininfo -root -tree 2>/dev/null | grep -qF "\"$title" && return 0
        sleep 0.1
    done
    return 1
}

# lt_grab_screen FILE: the whole screen of DISPLAY as PNG.
lt_grab_screen() {
    gst-launch-1.0 -q ximagesrc display-name="$DISPLAY" use-damage=false show-pointer=false num-buffers=1 \
        ! videoconvert ! pngenc ! filesink location="$1" >/dev/null
}
