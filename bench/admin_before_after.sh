#!/bin/sh
# Times two builds of osmira-admin (the one before a change and the one after) against each other and against the
# sqlite3 shell, taking turns in every round so that a busy moment of the machine falls on all alike:
#   import films      against the shell's .import of the same CSV into an equivalent table
#   export films      against sqlite3 -csv of the same columns
#   backup            against the shell's .backup followed by PRAGMA integrity_check on the copy
# Prints each round and the medians.
#
#   bench/admin_before_after.sh BEFORE_BIN AFTER_BIN [rows] [rounds]     (default 1000000 rows, 3 rounds)
set -eu
before=$1
after=$2
rows=${3:-1000000}
rounds=${4:-3}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

python3 - "$dir/films.csv" "$rows" <<'PY'
import sys
titles = ["夏日", "山城故事", "月光下的約定", "城市獵人", "老街的午後", "追風少年", "雨夜花", "鐵道員的冬天"]
with open(sys.argv[1], "w", encoding="utf-8", newline="") as f:
    f.write("條碼,片名,計片點數,DVD or VCD,租約天數,出片日期\r\n")
    for i in range(int(sys.argv[2])):
        f.write("F%07d,%s %d,%d,%s,%d,2024/%d/%d\r\n" % (i, titles[i % 8], i, 1 + i % 3, "DVD" if i % 2 else "VCD",
                                                      3 + i % 5, 1 + i % 12, 1 + i % 28))
PY

# A new shop for a tool, without timing the hashing of its two passwords.
fresh() {
    rm -f "$dir/$1"
    printf '店長\nboss123\nboss123\n小美\n1234\n1234\n' | "$2" --file "$dir/$1" init >/dev/null
}
now() { date +%s.%N; }
took() { python3 -c "print('%.3f' % ($2 - $1))"; }

cols='"條碼","片名","計片點數","DVD or VCD","租約天數","出片日期"'
: >"$dir/times"
for round in $(seq "$rounds"); do
    # Who goes first changes every round: the second of two runs writing 50 MB may wait on the first one's pages.
    if [ $((round % 2)) -eq 1 ]; then order="before after"; else order="after before"; fi
    for who in $order; do
        bin=$(eval echo \$$who)
        fresh "$who.mdb" "$bin"
        t0=$(now); "$bin" --file "$dir/$who.mdb" import films "$dir/films.csv" >/dev/null; t1=$(now)
        echo "import $who $(took $t0 $t1)" >>"$dir/times"
    done
    rm -f "$dir/shell.db"
    sqlite3 "$dir/shell.db" "CREATE TABLE films (\"條碼\" TEXT COLLATE NOCASE, \"片名\" TEXT, \"計片點數\" NUMERIC,
        \"DVD or VCD\" TEXT, \"租約天數\" NUMERIC, \"出片日期\" TEXT); CREATE INDEX films_barcode ON films (\"條碼\");"
    t0=$(now); sqlite3 "$dir/shell.db" ".import --csv --skip 1 $dir/films.csv films"; t1=$(now)
    echo "import shell $(took $t0 $t1)" >>"$dir/times"

    for who in $order; do
        bin=$(eval echo \$$who)
        t0=$(now); "$bin" --file "$dir/after.mdb" export films "$dir/$who.csv" --force >/dev/null; t1=$(now)
        echo "export $who $(took $t0 $t1)" >>"$dir/times"
    done
    t0=$(now); sqlite3 -csv "$dir/after.mdb" "SELECT $cols FROM \"VCD-影片記錄\" ORDER BY id" >"$dir/shell.csv"; t1=$(now)
    echo "export shell $(took $t0 $t1)" >>"$dir/times"

    for who in $order; do
        bin=$(eval echo \$$who)
        rm -f "$dir/$who.bak"
        t0=$(now); "$bin" --file "$dir/after.mdb" backup "$dir/$who.bak" >/dev/null; t1=$(now)
        echo "backup $who $(took $t0 $t1)" >>"$dir/times"
    done
    rm -f "$dir/shell.bak"
    t0=$(now); sqlite3 "$dir/after.mdb" ".backup $dir/shell.bak"; sqlite3 "$dir/shell.bak" "PRAGMA integrity_check" >/dev/null
    t1=$(now)
    echo "backup shell $(took $t0 $t1)" >>"$dir/times"
    echo "round $round:"; tail -n 9 "$dir/times" | sed 's/^/  /'
done

python3 - "$dir/times" <<'PY'
import sys, statistics
t = {}
for line in open(sys.argv[1]):
    job, who, s = line.split()
    t.setdefault(job, {}).setdefault(who, []).append(float(s))
for job in ("import", "export", "backup"):
    m = {who: statistics.median(v) for who, v in t[job].items()}
    print("%-6s median: before %.2f s, after %.2f s (after/before %.2fx); shell %.2f s: before %.2fx, after %.2fx"
          % (job, m["before"], m["after"], m["after"] / m["before"], m["shell"], m["before"] / m["shell"],
             m["after"] / m["shell"]))
PY
