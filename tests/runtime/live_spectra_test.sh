#!/bin/sh
# A running sort's spectra read from other processes, a killed sort's counts kept and taken in by
# the next sort, tarvik stop, spectra --watch and the progress line. The sorts read a FIFO that the
# test holds open, so they stay running until stopped; every wait is bounded.
# Usage: live_spectra_test.sh TARVIK EXAMPLE-DATA WORKDIR ONLINE-PLUGIN
set -u
. "$(dirname "$0")/../command_checks.sh"
tarvik=$1 example_data=$2 work=$3 online=$4
# 1 in the sanitizer build, whose sorters trap a division by zero before it faults: the
# sorter's own crash report cannot be seen there
sanitized=${5:-0}
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1

cat >live.sort <<'PROG'
*FORMATS
GE [1:30] (ENERGY, TIME:14, BGO:1, PILEUP:1, ESUM)
*DATA
WORD W
*SPECTRA
GESUM 1024
GEGE 64 2D 16 DISC
*COMMANDS
INC GESUM(GE[1].ENERGY / 64)
INC GEGE(GE[1].ENERGY / 1024, GE[2].ENERGY / 1024)
*FINISH
PROG
expect ok "" "$tarvik" build live.sort d
expect ok "" "$tarvik" build live.sort ref
"$example_data" data.eg 5000 >made.txt || fail "example data"

# the spectra of one sort of the data, and of two, as the disc sort gives them
listing() { "$tarvik" spectra "$1" gesum && "$tarvik" spectra "$1" gege; }
expect ok "" "$tarvik" sort -q ref data.eg
listing ref >once.txt || fail "reference listing"
total=$("$tarvik" spectra ref gesum | awk '{ s += $NF } END { print s }')
expect ok "" "$tarvik" sort -q -c ref data.eg data.eg
listing ref >twice.txt || fail "reference listing of two sorts"
[ -s once.txt ] && ! cmp -s once.txt twice.txt || fail "the reference spectra are empty"

# waits (at most 20 s) until the spectra of DIR read from outside are those of FILE
until_spectra() {
    i=0
    while [ $i -lt 200 ]; do
        listing "$1" >now.txt 2>/dev/null && cmp -s now.txt "$2" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    fail "the spectra of $1 never became those of $2"
    return 1
}

# starts the sorter of d over a FIFO that holds the data and stays open: pid in $sorter
start_sort() {
    rm -f pipe.eg && mkfifo pipe.eg || fail "mkfifo"
    (cd d && exec ./sorter -p "$@" "$work/pipe.eg" >"$work/sort.out" 2>"$work/sort.err") &
    sorter=$!
    # read-write, so that neither the open nor the test waits for a sorter that failed to start
    exec 3<>pipe.eg
    timeout 20 cat data.eg >&3 || fail "the sort did not read its data"
}

# read while the sort runs: listing, watch, merge and plot all see the counts it has made
start_sort -c
until_spectra d once.txt
expect ok "" "$tarvik" spectra d --watch GESUM --count 2
[ "$(wc -l <out.txt)" -eq 2 ] || { fail "--watch --count 2 printed other than two lines"; cat out.txt; }
grep -q "^gesum $total +0/s sort process $sorter\$" out.txt || { fail "--watch line"; cat out.txt; }
"$tarvik" spectra d --watch gesum >watch.txt 2>&1 &
watcher=$!
sleep 1.5
kill -INT $watcher
wait $watcher
[ $? -eq 0 ] || { fail "--watch interrupted gave a non-zero status"; cat watch.txt; }
grep -q "^gesum $total " watch.txt || { fail "--watch until interrupted"; cat watch.txt; }
expect ok "" "$tarvik" merge merged d
listing merged >merged.txt && cmp -s merged.txt once.txt || fail "a merge of a running sort differs"
expect ok "" "$tarvik" plot d gesum -o live.png
[ -s live.png ] || fail "no plot of a running sort"
sleep 1
# the progress line goes on while the source is quiet, with its rates and skipped blocks
tr '\r' '\n' <sort.err | grep -Eq '^[0-9]+ blocks  5000 events  0 blocks/s  0 events/s  0\.0 MB/s  0 skipped $' ||
    { fail "progress line"; cat sort.err; }

# tarvik stop: the sort ends as on SIGTERM, with its spectra saved and no live file left
expect ok "" "$tarvik" stop d
grep -q "^stopped the sort (process $sorter) in d" out.txt || { fail "stop message"; cat out.txt; }
wait $sorter
[ $? -eq 1 ] || fail "a stopped sort gave other than status 1"
exec 3>&-
grep -q "stopped by a signal" sort.err || { fail "no stop message from the sort"; cat sort.err; }
[ -e d/spectra.live ] && fail "a sort that saved its spectra left its live file"
listing d >now.txt && cmp -s now.txt once.txt || fail "spectra saved by a stopped sort"
expect nonzero "no sort is running in d" "$tarvik" stop d
expect nonzero "stop needs a sort directory" "$tarvik" stop

# SIGKILL: the counts stay readable and the next sort adds them to what it sorts
start_sort -c
until_spectra d once.txt
kill -KILL $sorter
wait $sorter
exec 3>&-
listing d >now.txt && cmp -s now.txt once.txt || fail "the counts of a killed sort are not shown"
expect ok "ended without saving them" "$tarvik" sort -q d data.eg
[ -e d/spectra.live ] && fail "the adopted live file is left"
listing d >now.txt && cmp -s now.txt twice.txt || fail "the next sort did not add the killed sort's counts"

# a save that fails (a directory in the place of the spectra file) keeps the counts in the live
# file, and the next sort saves them
start_sort -c
until_spectra d once.txt
mv d/spectra.tvk saved.tvk && mkdir -p d/spectra.tvk/in-the-way
kill -TERM $sorter
wait $sorter
exec 3>&-
grep -q "the counts stay in spectra.live" sort.err || { fail "a failed save's message"; cat sort.err; }
rm -r d/spectra.tvk && mv saved.tvk d/spectra.tvk
listing d >now.txt && cmp -s now.txt once.txt || fail "the counts of a sort whose save failed are not shown"
expect ok "ended without saving them" "$tarvik" sort -q d data.eg
listing d >now.txt && cmp -s now.txt twice.txt || fail "the counts of a sort whose save failed were lost"

# a sort program that crashes keeps its counts out of the saved spectra, and the next sort
# does not take them in
if [ "$sanitized" != 1 ]; then
sed 's|^INC GEGE.*|W = GE[1].ENERGY - GE[1].ENERGY\nW = 100 / W|' live.sort >crash.sort
expect ok "" "$tarvik" build crash.sort d
expect nonzero "not saved" "$tarvik" sort -q d data.eg
listing d >now.txt && cmp -s now.txt twice.txt || fail "a crashed sort's counts are shown"
expect ok "" "$tarvik" build live.sort d
expect ok "" "$tarvik" sort -q d data.eg
grep -q "ended without saving" err.txt && fail "the counts of a crashed sort were taken in"
"$tarvik" spectra d gesum | awk -v want=$((3 * total)) '{ s += $NF } END { exit s != want }' ||
    fail "the sort after a crash counts other than three sorts"
fi

# an on-line source (the fixture plug-in: 50 events a block, every fourth block skipped) is read
# without files until it ends, or until it is stopped
printf '*FORMATS\nGE [1:4] (E)\n*SPECTRA\nS 1024\n*COMMANDS\nINC S(GE[1].E)\n*FINISH\n' >online.sort
expect ok "" "$tarvik" build online.sort o
TVK_ONLINE_BLOCKS=40 expect ok "" "$tarvik" sort o --input "$online"
grep -q "^Blocks read 30 " out.txt || { fail "blocks of an on-line source that ends"; cat out.txt; }
grep -q "^Blocks skipped by the source 10\$" out.txt || { fail "skipped blocks on the summary"; cat out.txt; }
"$tarvik" spectra o s | awk '{ s += $NF } END { exit s != 1500 }' || fail "counts of an on-line source that ends"

TVK_ONLINE_PAUSE_MS=20 "$tarvik" sort -c -p o --input "$online" >online.out 2>online.err &
sort_pid=$!
i=0
until tr '\r' '\n' <online.err | grep -Eq '[1-9][0-9]* skipped $' || [ $i -ge 200 ]; do sleep 0.1; i=$((i + 1)); done
tr '\r' '\n' <online.err | grep -Eq '^[0-9]+ blocks  [0-9]+ events  [0-9]+ blocks/s  [0-9]+ events/s  [0-9.]+ MB/s  [1-9][0-9]* skipped $' ||
    { fail "progress line of an on-line sort"; cat online.err; }
expect ok "" "$tarvik" stop o
wait $sort_pid
[ $? -eq 1 ] || fail "an on-line sort stopped by tarvik stop gave other than status 1"
blocks=$(sed -n 's/^Blocks read \([0-9]*\) .*/\1/p' online.out)
[ "${blocks:-0}" -gt 0 ] || { fail "no blocks read by a stopped on-line sort"; cat online.out; }
"$tarvik" spectra o s | awk -v want=$((50 * ${blocks:-0})) '{ s += $NF } END { exit s != want }' ||
    fail "the saved counts of a stopped on-line sort are not those of its blocks"

if [ $failures -eq 0 ]; then echo "live spectra: all checks passed"; exit 0; fi
echo "live spectra: $failures failed"
exit 1
