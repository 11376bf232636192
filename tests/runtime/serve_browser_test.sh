#!/bin/sh
# tarvik serve in a real browser (headless chromium through puppeteer-core): a sort fed slowly
# through a FIFO, the page watched and gates drawn on it; the sort's gated spectra then hold only
# events inside the gates. Skipped (status 77, loudly) when the browser or puppeteer-core is missing.
# Usage: serve_browser_test.sh TARVIK EXAMPLE-DATA WORKDIR PAGE-SOURCE-DIR [SCREENSHOT-DIR]
set -u
. "$(dirname "$0")/../command_checks.sh"
tarvik=$1 example_data=$2 work=$3 page_src=$4 shots=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
chromium=$(command -v chromium || command -v chromium-browser || true)
puppeteer=$page_src/node_modules/puppeteer-core
if [ -z "$chromium" ] || [ ! -d "$puppeteer" ] || ! command -v node >/dev/null; then
    echo "SKIPPED: the browser test needs chromium, node and puppeteer-core (setup.sh installs them)"
    exit 77
fi
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1

cat >serve.sort <<'PROG'
*FORMATS
GE [1:30] (ENERGY, TIME:14, BGO:1, PILEUP:1, ESUM)
*DATA
WORD X, P, Y
GATEMAP 1D WIN [0:1023]
(1000 1001)
GATEMAP 2D POLY [0:63, 0:63]
(62 62 63 62 63 63)
*SPECTRA
GESUM 1024
GEGE 64 2D 16 DISC
INWIN 1024
INPOLY 64 2D
*COMMANDS
X = GE[1].ENERGY / 64
P = GE[1].ENERGY / 128
Y = GE[1].TIME / 256
INC GESUM(X)
INC GEGE(P, Y)
IF X GATEDBY WIN
  INC INWIN(X)
IF P Y GATEDBY POLY
  INC INPOLY(P, Y)
*FINISH
PROG
expect ok "" "$tarvik" build serve.sort d
"$example_data" data.eg 100000 >made.txt || fail "example data"

rm -f pipe.eg && mkfifo pipe.eg || fail "mkfifo"
(cd d && exec ./sorter -p -c "$work/pipe.eg" >"$work/sort.out" 2>"$work/sort.err") &
sorter=$!
exec 3<>pipe.eg
# a block every 50 ms, about 14 s a pass over the data, pass after pass until the browser is
# done (at most six passes), so that a slow machine still has a running sort to watch; then one
# more pass at full speed, so that however soon the browser is done, the sort meets many events
# after the gates apply
blocks=$(($(wc -c <data.eg) / 16384))
rm -f browser.done
( pass=0; while [ $pass -lt 6 ] && [ ! -e browser.done ]; do
      i=0
      while [ $i -lt "$blocks" ] && [ ! -e browser.done ]; do
          dd if=data.eg bs=16384 skip=$i count=1 status=none || exit 1
          sleep 0.05; i=$((i + 1))
      done
      pass=$((pass + 1))
  done
  cat data.eg ) >&3 &
feeder=$!
: >serve.out
"$tarvik" serve d --port 0 --allow-gates >serve.out 2>serve.err &
server=$!
i=0
while [ $i -lt 100 ] && ! grep -q "^serving" serve.out; do sleep 0.05; i=$((i + 1)); done
url=$(sed -n 's/^serving d at \(http:[^ ]*\)$/\1/p' serve.out)
[ -n "$url" ] || { fail "tarvik serve did not start"; cat serve.out serve.err; }

timeout 80 node "$here/serve_browser.cjs" "$puppeteer" "$chromium" "$url" "$tarvik" d "$shots" >browser.txt 2>&1 ||
    fail "the browser test"
: >browser.done
cat browser.txt
wait $feeder
# the sort has the last pass in hand once the polygon's spectrum shows counts (at most 20 s)
i=0
while [ $i -lt 200 ] && [ -z "$("$tarvik" spectra d inpoly 2>/dev/null)" ]; do sleep 0.1; i=$((i + 1)); done
sleep 0.5
kill -TERM $server
wait $server
expect ok "" "$tarvik" stop d
wait $sorter
exec 3>&-

# the gated spectra hold counts, and only inside the gates drawn
"$tarvik" spectra d inwin >inwin.txt
"$tarvik" spectra d inpoly >inpoly.txt
[ -s inwin.txt ] && awk '$1 < 100 || $1 > 119 { bad = 1 } END { exit bad }' inwin.txt ||
    { fail "the gated 1-D spectrum"; cat inwin.txt; }
[ -s inpoly.txt ] && awk '$1 < 10 || $1 > 40 || $2 < 10 || $2 > 40 { bad = 1 } END { exit bad }' inpoly.txt ||
    { fail "the gated 2-D spectrum"; cat inpoly.txt; }
[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all passed"
