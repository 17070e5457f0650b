#!/usr/bin/env bash
# A primary and a streaming standby on loopback, for the failover test.
#   standby_cluster.sh start         makes both in a new folder; prints
#                                    DIR=, PASSWORD=, PRIMARY_PORT=, STANDBY_PORT=
#   standby_cluster.sh stop-primary DIR
#   standby_cluster.sh promote DIR   makes the standby the primary (pg_ctl promote)
#   standby_cluster.sh remove DIR    stops both and removes the folder
# The primary holds db/schema.sql and db/roles.sql in its database "postgres"; the
# standby is made from it by pg_basebackup -R and follows it by streaming.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

command=${1:?usage: standby_cluster.sh start|stop-primary|promote|remove [DIR]}
case $command in
start)
    if lt_is_root; then
        dir=$(mktemp -d /tmp/lingotak-standby.XXXXXX)
    else
        dir=$(mktemp -d "${TMPDIR:-/tmp}/lingotak-standby.XXXXXX")
    fi
    lt_give_to_pg_owner "$dir"
    lt_pg_init "$dir/primary" postgres
    lt_pg_append_conf "$dir/primary" 'fsync = off' 'wal_level = replica' 'max_wal_senders = 4' \
        'hot_standby = on'
    lt_pg_start "$dir/primary" >/dev/null
    primary_port=$LT_PG_PORT
    password=$(lt_random_password)
    lt_pg_set_password "$dir/primary" "$primary_port" postgres "$password" SUPERUSER
    lt_pg_admin_psql "$dir/primary" "$primary_port" -f - <"$LT_ROOT/db/schema.sql"
    lt_pg_admin_psql "$dir/primary" "$primary_port" -f - <"$LT_ROOT/db/roles.sql"
    # Over the primary's socket, where its owner is trusted; -R writes the standby's
    # connection to the primary and standby.signal.
    lt_as_pg_owner "$LT_PG_BIN/pg_basebackup" -h "$dir/primary" -p "$primary_port" -U postgres \
        -D "$dir/standby" -R -X stream -c fast >/dev/null
    # The standby keeps its socket in its own folder.
    lt_pg_append_conf "$dir/standby" "unix_socket_directories = '${dir//\'/\'\'}/standby'"
    lt_pg_start "$dir/standby" >/dev/null
    printf 'DIR=%s\nPASSWORD=%s\nPRIMARY_PORT=%s\nSTANDBY_PORT=%s\n' \
        "$dir" "$password" "$primary_port" "$LT_PG_PORT"
    ;;
stop-primary)
    lt_pg_stop "${2:?DIR}/primary" "${3:-fast}"
    ;;
promote)
    lt_as_pg_owner "$LT_PG_BIN/pg_ctl" -D "${2:?DIR}/standby" -w -t 60 promote >/dev/null
    ;;
remove)
    dir=${2:?DIR}
    [[ $dir == */lingotak-standby.* ]] || lt_die "not a standby test folder: $dir"
    lt_pg_stop "$dir/standby" immediate || true
    lt_pg_stop "$dir/primary" immediate || true
    rm -rf "$dir"
    ;;
*)
    lt_die "unknown command: $command"
    ;;
esac
