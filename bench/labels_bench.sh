#!/usr/bin/env bash
# Barcode labels for 10,000 films: `osmira-admin labels` to a PDF on the shop's A4 sheet (3×7, 477 pages) beside
# zint's own command-line tool drawing the same 10,000 Code 128 barcodes into files (SVG, vector as the PDF is, and
# PNG). Usage: bench/labels_bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(realpath "${1:?build folder}")
rounds=${2:-3}
admin="$build/tools/admin/osmira-admin"
work=$(mktemp -d /tmp/osmira-labels-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$admin" demo >/dev/null 2>&1
python3 - <<'PY'
with open('films.csv', 'w', encoding='utf-8') as f:
    f.write('條碼,片名\n')
    for i in range(1, 10001):
        f.write('BN%06d,測試影片 %d\n' % (i, i))
with open('codes.txt', 'w') as f:
    for i in range(1, 10001):
        f.write('BN%06d\n' % i)
PY
"$admin" import films films.csv >/dev/null
list=$(paste -sd, codes.txt)
mkdir -p svg png
for r in $(seq "$rounds"); do
    rm -f out.pdf svg/* png/*
    /usr/bin/time -f "osmira-admin labels: %e s real, %U s user, %S s sys" "$admin" labels --films "$list" --pdf out.pdf >/dev/null
    /usr/bin/time -f "zint --filetype=svg: %e s real, %U s user, %S s sys" zint --batch -b 20 --filetype=svg -i codes.txt -o 'svg/~~~~~.svg' >/dev/null
    /usr/bin/time -f "zint --filetype=png: %e s real, %U s user, %S s sys" zint --batch -b 20 --filetype=png -i codes.txt -o 'png/~~~~~.png' >/dev/null
done
pdfinfo out.pdf | grep -E 'Pages|File size'
