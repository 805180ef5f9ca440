#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests: a fresh cluster in a folder of its own, reachable only
# through a Unix socket in that folder (no TCP port), run as an unprivileged user.
#
#   scripts/pg-test-server.sh start DIR   initdb DIR, start the server, print the libpq connection string
#   scripts/pg-test-server.sh stop DIR    stop the server and remove DIR
#   scripts/pg-test-server.sh halt DIR    stop the server at once, keeping DIR (a server that goes away)
#   scripts/pg-test-server.sh resume DIR  start a halted server again
#
# As root the server runs as the system user osmira-pg (created on first use): PostgreSQL refuses to
# run as root. The cluster trusts local connections, so the folder and its socket are closed to
# everybody but the server's user (and root, who runs the tests then).
set -euo pipefail

usage() {
    echo "usage: $0 start|stop|halt|resume DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$2

pg_bin() {
    local b
    for b in /usr/lib/postgresql/*/bin; do
        [ -x "$b/initdb" ] && { echo "$b"; return 0; }
    done
    command -v initdb >/dev/null 2>&1 && { dirname "$(command -v initdb)"; return 0; }
    echo "PostgreSQL's server programs (initdb, pg_ctl) are missing: apt-get install postgresql" >&2
    exit 1
}

owner=""
if [ "$(id -u)" -eq 0 ]; then
    owner=osmira-pg
    if ! getent passwd "$owner" >/dev/null; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$owner"
    fi
fi

as_owner() {
    if [ -n "$owner" ]; then
        runuser -u "$owner" -- "$@"
    else
        "$@"
    fi
}

bin=$(pg_bin)
data="$dir/data"
superuser=osmira
dbname=osmira_test

server_options() {
    # Durability is not what the tests check, and the suite runs faster without flushing every commit;
    # OSMIRA_PG_DURABLE=1 keeps the server's flushes (for the benchmark's figures).
    local flush="-c fsync=off -c full_page_writes=off"
    [ "${OSMIRA_PG_DURABLE:-}" = 1 ] && flush=""
    echo "-c listen_addresses='' -c unix_socket_directories='$1' -c unix_socket_permissions=0700 $flush"
}

case "$action" in
start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    data="$dir/data"
    [ -n "$owner" ] && chown "$owner" "$dir"
    chmod 700 "$dir"
    as_owner "$bin/initdb" -D "$data" -U "$superuser" --auth=trust --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 -o "$(server_options "$dir")" start >/dev/null ||
        { cat "$dir/server.log" >&2; exit 1; }
    as_owner "$bin/createdb" -h "$dir" -U "$superuser" "$dbname"
    echo "host=$dir user=$superuser dbname=$dbname"
    ;;
halt)
    as_owner "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null
    ;;
resume)
    dir=$(cd "$dir" && pwd)
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$(server_options "$dir")" start >/dev/null
    ;;
stop)
    [ -d "$data" ] || exit 0
    as_owner "$bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null 2>&1 ||
        as_owner "$bin/pg_ctl" -D "$data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
*)
    usage
    ;;
esac
