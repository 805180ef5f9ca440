#!/bin/sh
# Times two builds (the one before a change and the one after) against each other, taking turns in every run so
# that a busy moment of the machine falls on both alike:
#   desk_scan_bench                      scans on a shop file beside a bare one-row commit, and the returns logs
#   desk_scan_bench --returns-log-only   a return on a 10-entry and on a 10,000-entry returns log, LOG_ROUNDS rounds
#   pg_bench --returns-log               the same two returns on a server, with the bytes a return sends
#                                        (only when OSMIRA_BENCH_PG names a server on a Unix socket)
# Each program prints its own figures; both builds read copies of one shop file ($OSMIRA_BENCH_DIR/osmira-1M.mdb).
#
#   bench/scan_before_after.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [runs] [log rounds]     (default 2 runs, 300 rounds)
set -eu
before=$1
after=$2
runs=${3:-2}
rounds=${4:-300}
: "${OSMIRA_BENCH_DIR:=/tmp/osmira-bench}"
export OSMIRA_BENCH_DIR
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for run in $(seq "$runs"); do
    # Who goes first changes every run.
    if [ $((run % 2)) -eq 1 ]; then order="$before $after"; else order="$after $before"; fi
    for build in $order; do
        echo "== $build, run $run: desk_scan_bench"
        "$build/bench/desk_scan_bench" 2>/dev/null
    done
    for build in $order; do
        echo "== $build, run $run: desk_scan_bench --returns-log-only --log-rounds $rounds"
        "$build/bench/desk_scan_bench" --returns-log-only --log-rounds "$rounds" 2>/dev/null
    done
    if [ -n "${OSMIRA_BENCH_PG:-}" ]; then
        for build in $order; do
            echo "== $build, run $run: pg_bench --returns-log $rounds"
            "$build/bench/pg_bench" --returns-log "$rounds" | tail -n 3
        done
    fi
done
