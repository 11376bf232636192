#!/bin/sh
# tarvik cz through the real output plug-in, and a sort of the compressed file, which must give
# exactly the spectra of the plain one.
# Usage: cz_command_test.sh TARVIK EXAMPLE-DATA PROGRAM.sort WORKDIR
set -u
. "$(dirname "$0")/../command_checks.sh"
tarvik=$1 example_data=$2 program=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1

"$example_data" data.eg 20000 >made.txt || fail "example data"
blocks=$(sed -n 's/.* in \([0-9]*\) blocks.*/\1/p' made.txt)

# compress, info, decompress: the figures agree with the files, the round trip is exact
expect ok "" "$tarvik" cz compress data.eg data.cz
grep -q "^blocks $blocks (bad 0, filler 0)$" out.txt || { fail "compress block count"; cat out.txt; }
grep -q "^bytes in $(wc -c <data.eg)$" out.txt || { fail "compress bytes in"; cat out.txt; }
grep -q "^bytes out $(wc -c <data.cz)$" out.txt || { fail "compress bytes out"; cat out.txt; }
expect ok "" "$tarvik" cz info data.cz
grep -q "^blocks $blocks (bad 0, filler 0)$" out.txt || { fail "info block count"; cat out.txt; }
grep -q "^bytes out $(wc -c <data.cz)$" out.txt || { fail "info bytes out"; cat out.txt; }
in=$(sed -n 's/^bytes in //p' out.txt)
[ "$in" -gt "$(wc -c <data.cz)" ] && [ "$in" -le "$(wc -c <data.eg)" ] || fail "info bytes in $in"
grep -q "^ratio 1\.[0-9]*$" out.txt || { fail "info ratio"; cat out.txt; }
expect ok "" "$tarvik" cz decompress -b 16384 data.cz back.eg
cmp -s back.eg data.eg || fail "decompressed file differs from the original"
# without -b each block keeps its own length: header and data, no zero fill
expect ok "" "$tarvik" cz decompress data.cz packed.eg
[ "$(wc -c <packed.eg)" = "$in" ] || fail "packed blocks are not $in bytes in all"

# the same spectra from the plain and the compressed file
expect ok "" "$tarvik" build "$program" sortdir
expect ok "" "$tarvik" sort -c sortdir data.eg
cp sortdir/spectra.tvk plain.tvk
expect ok "" "$tarvik" sort -c sortdir data.cz
grep -q "^Blocks read $blocks (filler 0, bad 0)" out.txt || { fail "compressed sort block count"; cat out.txt; }
cmp -s plain.tvk sortdir/spectra.tvk || fail "spectra of the compressed file differ"
expect ok "" "$tarvik" sort -c -j 1 sortdir packed.eg
grep -q "^Blocks read $blocks (filler 0, bad 0)" out.txt || { fail "packed sort block count"; cat out.txt; }
cmp -s plain.tvk sortdir/spectra.tvk || fail "spectra of the packed file differ"

# a damaged payload in the second block: skipped and counted, the rest sorted
cp data.cz bad.cz
second=$(( $(od -An -tu4 -j20 -N4 data.cz) + 24 ))
printf '\377\377\377\377' | dd of=bad.cz bs=1 seek=$((second + 24 + 2000)) conv=notrunc 2>/dev/null
expect nonzero "corrupt compressed block" "$tarvik" sort -c sortdir bad.cz
grep -q "^Blocks read $((blocks - 1)) (filler 0, bad 1)" out.txt || { fail "damaged block counts"; cat out.txt; }
expect nonzero "block 2: .*block left out" "$tarvik" cz info bad.cz

# errors: missing files, an output that cannot be written, the wrong kind of input
expect nonzero "cannot read missing.eg" "$tarvik" cz compress missing.eg x.cz
expect nonzero "cannot read missing.cz" "$tarvik" cz decompress missing.cz x.eg
expect nonzero "cannot read missing.cz" "$tarvik" cz info missing.cz
expect nonzero "cannot write nodir/x.cz" "$tarvik" cz compress data.eg nodir/x.cz
grep -q "cannot open file nodir/x.cz: No such file or directory" err.txt || { fail "plug-in message"; cat err.txt; }
expect nonzero "cannot write nodir/x.eg" "$tarvik" cz decompress data.cz nodir/x.eg
expect nonzero "not a compressed file" "$tarvik" cz info data.eg
expect nonzero "compressed already" "$tarvik" cz compress data.cz again.cz
saved=$(cksum <data.cz)
expect nonzero "is the input file" "$tarvik" cz compress data.cz ./data.cz
expect nonzero "is the input file" "$tarvik" cz decompress data.cz ./data.cz
[ "$(cksum <data.cz)" = "$saved" ] || fail "input overwritten by its own output"
expect nonzero "usage" "$tarvik" cz frobnicate
expect nonzero "block length" "$tarvik" cz compress -b 10 data.eg x.cz

if [ $failures -eq 0 ]; then echo "tarvik cz: all checks passed"; exit 0; fi
echo "tarvik cz: $failures failed"
exit 1
