#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests: a fresh cluster in a folder of its own, reachable only
# through a Unix socket in that folder (no TCP port), run as an unprivileged user.
#
#   scripts/pg-test-server.sh start DIR   initdb DIR, start the server, print the libpq connection string
#   scripts/pg-test-server.sh stop DIR    stop the server and remove DIR
#   scripts/pg-test-server.sh halt DIR    stop the server at once, keeping DIR (a server that goes away)
#   scripts/pg-test-server.sh resume DIR  start a halted server again
#   scripts/pg-test-server.sh kill DIR    kill -9 the server's main process (a machine that dies), keeping DIR
#   scripts/pg-test-server.sh promote DIR make a standby the primary
#
# With OSMIRA_PG_TLS=FOLDER (at start) the server also listens on 127.0.0.1, on a free port it picks, with
# TLS from FOLDER/server.crt and FOLDER/server.key; there every login needs TLS and scram-sha-256. Over the
# socket the role osmira gets in as before, the role osmira_pw only with its password, and any other role
# finds no rule (a server that refuses a login). The connection string printed then names the port.
#
# With OSMIRA_PG_STANDBY_OF=PRIMARY_DIR (at start) the server is a streaming standby of the test server in
# PRIMARY_DIR, copied from it with pg_basebackup -R; the primary then waits at each commit until this standby
# has it (synchronous_standby_names), so a primary that dies loses no commit it confirmed. The string printed
# names both servers, the primary first, for a desk to find whichever is the primary.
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
    local listen="-c listen_addresses=''"
    [ -n "${2:-}" ] && listen="-c listen_addresses=127.0.0.1 -c port=$2 -c ssl=on -c ssl_cert_file='$1/server.crt' -c ssl_key_file='$1/server.key'"
    echo "$listen -c unix_socket_directories='$1' -c unix_socket_permissions=0700 $flush"
}

# A TCP port on 127.0.0.1 that nothing listens on.
free_port() {
    local p
    for _ in $(seq 50); do
        p=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
            echo "$p"
            return 0
        fi
    done
    echo "no free TCP port found" >&2
    exit 1
}

tls_setup() {
    install -m 600 ${owner:+-o "$owner"} "$OSMIRA_PG_TLS/server.crt" "$dir/server.crt"
    install -m 600 ${owner:+-o "$owner"} "$OSMIRA_PG_TLS/server.key" "$dir/server.key"
    cat >"$data/pg_hba.conf" <<HBA
local all $superuser trust
local replication $superuser trust
local all osmira_pw scram-sha-256
hostssl all all 127.0.0.1/32 scram-sha-256
HBA
}

case "$action" in
start)
    if [ -n "${OSMIRA_PG_STANDBY_OF:-}" ]; then
        primary=$(cd "$OSMIRA_PG_STANDBY_OF" && pwd)
        mkdir -p "$dir"
        dir=$(cd "$dir" && pwd)
        data="$dir/data"
        [ -n "$owner" ] && chown "$owner" "$dir"
        chmod 700 "$dir"
        as_owner "$bin/pg_basebackup" -h "$primary" -U "$superuser" -D "$data" -R -X stream -c fast >"$dir/basebackup.log" 2>&1 ||
            { cat "$dir/basebackup.log" >&2; exit 1; }
        server_options "$dir" "" >"$dir/options"
        as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 -o "$(cat "$dir/options")" start >/dev/null ||
            { cat "$dir/server.log" >&2; exit 1; }
        # From now on the primary confirms a commit only once the standby has it.
        as_owner "$bin/psql" -X -q -h "$primary" -U "$superuser" -d postgres \
            -c "ALTER SYSTEM SET synchronous_standby_names = '*'" -c "SELECT pg_reload_conf()" >/dev/null
        for _ in $(seq 100); do
            state=$(as_owner "$bin/psql" -X -At -h "$primary" -U "$superuser" -d postgres \
                -c "SELECT sync_state FROM pg_stat_replication" 2>/dev/null || true)
            [ "$state" = sync ] && break
            sleep 0.1
        done
        echo "host=$primary,$dir user=$superuser dbname=$dbname target_session_attrs=read-write"
        exit 0
    fi
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    data="$dir/data"
    [ -n "$owner" ] && chown "$owner" "$dir"
    chmod 700 "$dir"
    as_owner "$bin/initdb" -D "$data" -U "$superuser" --auth=trust --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    port=""
    if [ -n "${OSMIRA_PG_TLS:-}" ]; then
        tls_setup
        port=$(free_port)
    fi
    # Kept for resume.
    server_options "$dir" "$port" >"$dir/options"
    as_owner "$bin/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 -o "$(cat "$dir/options")" start >/dev/null ||
        { cat "$dir/server.log" >&2; exit 1; }
    as_owner "$bin/createdb" -h "$dir" ${port:+-p "$port"} -U "$superuser" "$dbname"
    echo "host=$dir ${port:+port=$port }user=$superuser dbname=$dbname"
    ;;
halt)
    as_owner "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null
    ;;
resume)
    dir=$(cd "$dir" && pwd)
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$(cat "$dir/options")" start >/dev/null
    ;;
kill)
    kill -9 "$(head -1 "$data/postmaster.pid")"
    ;;
promote)
    as_owner "$bin/pg_ctl" -D "$data" -w -t 60 promote >/dev/null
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
