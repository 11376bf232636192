#!/bin/sh
# The spectrum tools of the tarvik command on real sorts: export in every format, pictures of
# 1-D and 2-D spectra, and merging, where two sorts added up must equal one sort of both files.
# Usage: spectra_tools_test.sh TARVIK EXAMPLE-DATA WORKDIR
set -u
. "$(dirname "$0")/../command_checks.sh"
tarvik=$1 example_data=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1

size_of() { wc -c <"$1" | tr -d ' '; }

# A PNG of the size the plots are drawn at: the signature, then IHDR's width and height.
png_ok() {
    [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] &&
        [ "$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')" = 000003e8000002bc ]
}

cat >tools.sort <<'PROG'
*FORMATS
TDC_RF     4000
GE [1:30] (ENERGY, TIME:14, BGO:1, PILEUP:1, ESUM)
SI [40:79] (SIE:12, PID:4)
RECOIL [300, 301, 302] (X, Y, DE, E, TOF)
*SPECTRA
GESUM 4096
GEGE 256*256 16
CUBE 8*8*8 16
TINY 4 8
*COMMANDS
INC GESUM(GE[1].ENERGY / 16)
INC GEGE(GE[1].ENERGY / 256, GE[2].ENERGY / 256)
INC CUBE(GE[1].ENERGY / 8192, GE[2].ENERGY / 8192, GE[3].ENERGY / 8192)
INC TINY(0)
*FINISH
PROG

expect ok "" "$tarvik" build tools.sort one || exit 1
"$example_data" a.eg 200 >/dev/null && "$example_data" b.eg 150 >/dev/null || { fail "example data"; exit 1; }
cp -r one two && cp -r one both
expect ok "" "$tarvik" sort -q one a.eg
expect ok "" "$tarvik" sort -q two b.eg
expect ok "" "$tarvik" sort -q both a.eg b.eg

# txt is the listing of `tarvik spectra DIR NAME` behind a header line; csv the same channels
expect ok "" "$tarvik" spectra one GESUM
cp out.txt listed.txt
[ -s listed.txt ] || fail "GESUM is empty"
expect ok "" "$tarvik" spectra one gesum --format txt -o gesum.txt
head -1 gesum.txt | grep -q "^# spectrum gesum: 1-D, 4096 channels, 4-byte channels, [1-9][0-9]* counts$" ||
    fail "txt header: $(head -1 gesum.txt)"
tail -n +2 gesum.txt | cmp -s - listed.txt || fail "txt channels differ from the listing"
expect ok "" "$tarvik" spectra one GESUM --format csv -o gesum.csv
[ "$(head -1 gesum.csv)" = "channel,count" ] || fail "csv header"
tail -n +2 gesum.csv | tr , ' ' | cmp -s - listed.txt || fail "csv channels differ from the listing"
expect ok "" "$tarvik" spectra one GEGE --format csv
[ "$(head -1 out.txt)" = "x,y,count" ] || fail "2-D csv to standard output"

# binary formats: a 1-D spe of two records, matrices of 4096 x 4096 channels
expect ok "" "$tarvik" spectra one GESUM --format spe -o gesum.spe
[ "$(size_of gesum.spe)" = $((32 + 8 + 4 * 4096)) ] || fail "spe size $(size_of gesum.spe)"
expect ok "" "$tarvik" spectra one GEGE --format mat -o gege.mat
[ "$(size_of gege.mat)" = $((4096 * 4096 * 2)) ] || fail "mat size"
expect ok "" "$tarvik" spectra one GEGE --format m4b -o gege.m4b
[ "$(size_of gege.m4b)" = $((4096 * 4096 * 4)) ] || fail "m4b size"

# formats that cannot hold the spectrum, unknown formats and names: a message, no file left
expect nonzero "is 1-D: a matrix holds 2-D spectra" "$tarvik" spectra one GESUM --format mat -o x.mat
[ -e x.mat ] && fail "a refused export left its file"
expect nonzero "is 3-D: the spe format holds 1-D spectra" "$tarvik" spectra one CUBE --format spe -o x.spe
expect nonzero "unknown format" "$tarvik" spectra one GESUM --format root -o x.root
expect nonzero "no spectrum NOSUCH" "$tarvik" spectra one NOSUCH --format txt
expect nonzero "need a spectrum name" "$tarvik" spectra one --format txt

# pictures
if command -v gnuplot >/dev/null 2>&1; then
    expect ok "" "$tarvik" plot one GESUM
    png_ok one/GESUM.png || fail "1-D picture"
    expect ok "" "$tarvik" plot one GEGE -o gege.png --log --range 0:100
    png_ok gege.png || fail "2-D picture"
else
    echo "gnuplot not installed: pictures not checked"
fi
expect nonzero "range needs LO:HI" "$tarvik" plot one GESUM --range 9:3

# two sorts added up equal one sort of both files; the 8-bit TINY overflows and says so
expect nonzero "spectrum tiny: 1 channels overflow 8-bit counts (first channel 0)" "$tarvik" merge sum one two
for name in GESUM GEGE CUBE; do
    "$tarvik" spectra sum $name >merged.txt 2>&1 && "$tarvik" spectra both $name >single.txt 2>&1 ||
        fail "listing $name"
    cmp -s merged.txt single.txt || fail "merged $name differs from the sort of both files"
done
[ "$("$tarvik" spectra sum TINY)" = "0 255" ] || fail "an overflowing channel keeps the largest count"

# a sort of another program is refused with the spectrum's name, and nothing is written
sed 's/^GEGE 256\*256 16$/GEGE 128*128 16/' tools.sort >other.sort
expect ok "" "$tarvik" build other.sort other
expect ok "" "$tarvik" sort -q other a.eg
expect nonzero "spectrum gege differs in shape or precision" "$tarvik" merge refused one other
[ -e refused/spectra.tvk ] && fail "a refused merge wrote spectra"

[ $failures -eq 0 ] && echo "all spectrum tool checks passed"
exit $((failures != 0))
