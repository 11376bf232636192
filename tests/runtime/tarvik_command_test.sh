#!/bin/sh
# The tarvik command from program to spectra, and the mistakes a user can make on the way: each
# gives a message and a non-zero status, and no saved spectrum is lost.
# Usage: tarvik_command_test.sh TARVIK EXAMPLE-DATA WORKDIR
set -u
. "$(dirname "$0")/../command_checks.sh"
tarvik=$1 example_data=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1

cat >small.sort <<'PROG'
*FORMATS
TDC_RF     4000
GE [1:30] (ENERGY, TIME:14, BGO:1, PILEUP:1, ESUM)
SI [40:79] (SIE:12, PID:4)
RECOIL [300, 301, 302] (X, Y, DE, E, TOF)
*SPECTRA
GESUM 1024
GEGE 64 2D 16 DISC
*COMMANDS
*FINISH
PROG

expect nonzero "usage" "$tarvik"
expect nonzero "unknown command" "$tarvik" frobnicate
expect nonzero "cannot read sort program" "$tarvik" build missing.sort dir
expect nonzero "no sorter" "$tarvik" sort "$work"
printf '*FORMATS\nGE [1:30] (\n*FINISH\n' >broken.sort
expect nonzero "sortgen stopped" "$tarvik" build broken.sort broken
[ -e broken/sorter ] && fail "a sorter was built from a broken program"

expect ok "" "$tarvik" build small.sort sortdir
[ -x sortdir/sorter ] || fail "no sorter built"

# --help, and -h where it means nothing else to the command, prints that command's usage on
# standard output and succeeds, wherever it stands among the other arguments
while IFS='|' read -r program words usage; do
    case $program in
    tarvik) run=$tarvik ;;
    sorter) run=sortdir/sorter ;;
    esac
    # shellcheck disable=SC2086 # the words are split on purpose
    expect ok "" "$run" $words
    head -n 1 out.txt | grep -q "^usage: $usage" || { fail "$program $words: no '$usage' usage on stdout"; cat out.txt; }
    [ -s err.txt ] && { fail "$program $words wrote to standard error"; cat err.txt; }
done <<'TABLE'
tarvik|--help|tarvik build
tarvik|-h|tarvik build
tarvik|help|tarvik build
tarvik|build --help|tarvik build
tarvik|build -s small.sort --help|tarvik build
tarvik|sort --help|tarvik sort
tarvik|sort -h|tarvik sort
tarvik|sort -q sortdir --help|tarvik sort
tarvik|spectra --help|tarvik spectra
tarvik|spectra sortdir -h|tarvik spectra
tarvik|plot --help|tarvik plot
tarvik|plot sortdir gesum -h|tarvik plot
tarvik|merge --help|tarvik merge
tarvik|stop --help|tarvik stop
tarvik|stop sortdir -h|tarvik stop
tarvik|merge out sortdir -h|tarvik merge
tarvik|cz --help|tarvik cz
tarvik|cz -h|tarvik cz
tarvik|cz info --help|tarvik cz
tarvik|cz compress -b 1024 -h|tarvik cz
sorter|--help|sorter
sorter|-h|sorter
sorter|-q --help|sorter
TABLE
"$example_data" data.eg 5000 >made.txt || fail "example data"
blocks=$(sed -n 's/.* in \([0-9]*\) blocks.*/\1/p' made.txt)

expect ok "" "$tarvik" sort sortdir data.eg
grep -q "^Events read 5000 (bad 0)" out.txt || { fail "event count"; cat out.txt; }
grep -q "^Blocks read $blocks (filler 0, bad 0)" out.txt || { fail "block count"; cat out.txt; }
expect ok "" "$tarvik" spectra sortdir
grep -q "^gesum .* 32 bits .* 0$" out.txt || { fail "spectra list"; cat out.txt; }
grep -q "^gege .*64x64 .*16 bits disc" out.txt || { fail "disc spectrum listed"; cat out.txt; }
expect nonzero "no spectrum NOSUCH" "$tarvik" spectra sortdir NOSUCH
# the projection of a sym4d hypercube file: a missing, damaged or misnamed one is refused
expect nonzero "no.cube: No such file" "$tarvik" spectra sortdir --sym4d no.cube
printf 'TVKSYM4D and not much else' >sortdir/short.cube
expect nonzero "short.cube is too short" "$tarvik" spectra sortdir --sym4d short.cube
mkfifo sortdir/fifo.cube
expect nonzero "fifo.cube is not a regular file" timeout 20 "$tarvik" spectra sortdir --sym4d fifo.cube
expect nonzero "--gate takes three channels, A,B,C: 1,2" "$tarvik" spectra sortdir --sym4d short.cube --gate 1,2
expect nonzero "--gate goes with --sym4d" "$tarvik" spectra sortdir gesum --gate 1,2,3
expect nonzero "--sym4d takes a directory and the hypercube file only" "$tarvik" spectra sortdir gesum --sym4d x
expect nonzero "--user needs a file" "$tarvik" build small.sort userdir --user
expect nonzero "cannot read --user file nothere.c" "$tarvik" build small.sort userdir --user nothere.c
printf 'int BROKEN(short *w) { return *w +; }\n' >broken.c
expect nonzero "the C compiler failed on $work/broken.c" "$tarvik" build small.sort userdir --user broken.c
[ -e userdir/sorter ] && fail "a sorter was built with a user file that does not compile"
expect ok "" "$tarvik" spectra sortdir GESUM
# an option's value is not a request for help
expect ok "" "$tarvik" spectra sortdir gesum -o --help
[ -s ./--help ] || fail "spectra -o --help wrote no file named --help"
[ -s out.txt ] && fail "spectra -o --help printed its usage"
saved=$(cksum <sortdir/spectra.tvk)

expect nonzero "cannot read data file" "$tarvik" sort sortdir missing.eg
[ "$(cksum <sortdir/spectra.tvk)" = "$saved" ] || fail "spectra changed by a refused sort"

# a file cut inside its second block: the first is sorted, the rest is reported
head -c 20000 data.eg >cut.eg
expect nonzero "ends inside a block" "$tarvik" sort sortdir cut.eg
grep -q "^Blocks read 1 (filler 0, bad 1)" out.txt || { fail "truncated block counts"; cat out.txt; }
[ -s sortdir/spectra.tvk ] || fail "spectra lost after a truncated block"

# the second block's byte-order field damaged: skipped, the others sorted
cp data.eg bad.eg
printf '\002' | dd of=bad.eg bs=1 seek=$((16384 + 16)) conv=notrunc 2>/dev/null
expect nonzero "corrupt block header" "$tarvik" sort sortdir bad.eg
grep -q "^Blocks read $((blocks - 1)) (filler 0, bad 1)" out.txt || { fail "corrupt block counts"; cat out.txt; }

# the second block's data length damaged to run past the block: that block is skipped and
# counted, the others sorted (only a first block that does not fit means a wrong block length)
cp data.eg long.eg
printf '\040\116\000\000' | dd of=long.eg bs=1 seek=$((16384 + 20)) conv=notrunc 2>/dev/null
expect nonzero "data length 20000" "$tarvik" sort sortdir long.eg
grep -q "^Blocks read $((blocks - 1)) (filler 0, bad 1)" out.txt || { fail "damaged length counts"; cat out.txt; }

# a changed spectrum definition is refused until the spectra are cleared
sed 's/^GESUM 1024/GESUM 2048/' small.sort >changed.sort
expect ok "" "$tarvik" build changed.sort sortdir
saved=$(cksum <sortdir/spectra.tvk)
expect nonzero "gesum has changed" "$tarvik" sort sortdir data.eg
[ "$(cksum <sortdir/spectra.tvk)" = "$saved" ] || fail "spectra changed by a refused sort"
expect ok "" "$tarvik" sort -c -q sortdir data.eg
expect ok "" "$tarvik" spectra sortdir
grep -q "^gesum .*2048 " out.txt || { fail "cleared spectra"; cat out.txt; }

# static spectrum placement: the generated code addresses the arena from spbase
expect ok "" "$tarvik" build -s small.sort static
expect ok "" "$tarvik" sort -q static data.eg

# a program without *COMMANDS still gets a whole frame: it builds and reads the data
printf '*FORMATS\nGE [1:30] (ENERGY)\n*FINISH\n' >nocommands.sort
expect ok "" "$tarvik" build nocommands.sort nocommands
expect ok "" "$tarvik" sort -q nocommands data.eg

# a program with an *AUTOGAIN section but no INIT builds, and its sample is sorted again
printf '*FORMATS\nGE [1:4] (E)\n*SPECTRA\nH 1024\n*AUTOGAIN\nSAMPLE 2000\nCREATELIST L FROM GE\nINC H(L.E)\n*COMMANDS\nINC H(1)\n*FINISH\n' >autogain.sort
expect ok "" "$tarvik" build autogain.sort autogain
expect ok "" "$tarvik" sort -q autogain data.eg

# SIGTERM while the sorter waits for more data: it stops and saves what it sorted
rm -f sortdir/spectra.tvk
mkfifo pipe.eg || fail "mkfifo"
(cd sortdir && exec ./sorter "$work/pipe.eg" >"$work/term.txt" 2>&1) &
sorter=$!
exec 3>pipe.eg
cat data.eg >&3
sleep 1
kill -TERM $sorter
wait $sorter
status=$?
exec 3>&-
[ $status -ne 0 ] || fail "a stopped sort reported success"
grep -q "stopped by a signal" term.txt || { fail "no stop message"; cat term.txt; }
grep -q "^Blocks read $blocks " term.txt || { fail "blocks before the signal"; cat term.txt; }
[ -s sortdir/spectra.tvk ] || fail "spectra not saved after SIGTERM"

if [ $failures -eq 0 ]; then echo "tarvik command: all checks passed"; exit 0; fi
echo "tarvik command: $failures failed"
exit 1
