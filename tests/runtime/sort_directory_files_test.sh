#!/bin/sh
# The files of a sort directory and the tools' outputs under damage and failure: damaged spectra
# and setup files (or a "specinfo" changed since the build) are refused before anything is
# written, a second sort or a merge into a directory in use is refused, an export never removes
# or spoils a path it did not make, and output that cannot be written makes the command fail.
# Usage: sort_directory_files_test.sh TARVIK EXAMPLE-DATA WORKDIR
set -u
. "$(dirname "$0")/../command_checks.sh"
tarvik=$1 example_data=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1

# little-endian binary fields, for spectra files written by hand
byte() { printf "\\$(printf %03o "$1")"; }
le32() { byte $(($1 & 255)); byte $(($1 >> 8 & 255)); byte $(($1 >> 16 & 255)); byte $(($1 >> 24 & 255)); }
le64() { le32 $(($1 & 4294967295)); le32 $(($1 >> 32)); }
unchanged() { [ "$(cksum <"$1")" = "$2" ] || fail "$3"; }

cat >maps.sort <<'PROG'
*FORMATS
GE [1:30] (ENERGY, TIME:14, BGO:1, PILEUP:1, ESUM)
*DATA
GATES 1D G1 [0:1023]
(10 20) (30 40)
GATES 2D G2 [10:19, 5]
(10 0 19 0
 15 4)
VALUEARRAY V2 [1:3]
1 2 3
*SPECTRA
GESUM 1024
GET 1024 16
*COMMANDS
INC GESUM(GE[1].ENERGY / 64)
INC GET(GE[1].ENERGY / 64)
*FINISH
PROG
expect ok "" "$tarvik" build maps.sort dir || exit 1
"$example_data" a.eg 300 >/dev/null || { fail "example data"; exit 1; }
expect ok "" "$tarvik" sort -q dir a.eg
saved=$(cksum <dir/spectra.tvk)

# a map enlarged in mapinfo without a new build would be written past its place
cp dir/mapinfo mapinfo.orig
sed 's/^\( *MAP1D G1 .*\)1024     1     0       1024$/\12000     1     0       2000/' mapinfo.orig >dir/mapinfo
cmp -s dir/mapinfo mapinfo.orig && fail "mapinfo not changed by the test"
expect nonzero "mapinfo line 1: MAP1D G1 needs 2000 bytes" "$tarvik" sort -q dir a.eg
[ $status -eq 2 ] || fail "an enlarged map: status $status, not 2"
unchanged dir/spectra.tvk "$saved" "spectra changed by a refused sort"
cp mapinfo.orig dir/mapinfo

# a spectra file whose count has lost its last spectrum, or with bytes after it, is damaged
cp dir/spectra.tvk spectra.orig
{ head -c 12 spectra.orig; le32 1; tail -c +17 spectra.orig; } >dir/spectra.tvk
damaged=$(cksum <dir/spectra.tvk)
expect nonzero "is damaged" "$tarvik" sort -q dir a.eg
unchanged dir/spectra.tvk "$damaged" "a sort wrote back a damaged spectra file"
{ cat spectra.orig; printf 'x'; } >dir/spectra.tvk
expect nonzero "is damaged" "$tarvik" sort -q dir a.eg
expect nonzero "is damaged" "$tarvik" spectra dir
cp spectra.orig dir/spectra.tvk

# a specinfo the runtime cannot hold is refused before anything is written
cp dir/specinfo specinfo.orig
long=$(printf '%0256d' 0 | tr 0 n)
sed "s/^gesum /$long /" specinfo.orig >dir/specinfo
expect nonzero "name longer than 255" "$tarvik" sort -q dir a.eg
sed 's/^\(get  *0  *2  *\)2048 /\12046 /' specinfo.orig >dir/specinfo
cmp -s dir/specinfo specinfo.orig && fail "specinfo not changed by the test"
expect nonzero "get has space for 2046 bytes" "$tarvik" sort -q dir a.eg
unchanged dir/spectra.tvk "$saved" "spectra changed by a refused specinfo"
# a sound specinfo edited after the build: the sorter would put gesum's channels 512 and up in get
sed 's/^\(gesum  *0  *4  *\)4096 \(.*\) 1024 /\12048 \2  512 /' specinfo.orig >dir/specinfo
cmp -s dir/specinfo specinfo.orig && fail "specinfo not changed by the test"
expect nonzero "^sorter: specinfo has changed since the sorter was built; run tarvik build again$" \
    "$tarvik" sort -q -c dir a.eg
[ $status -eq 2 ] || fail "a specinfo changed since the build: status $status, not 2"
unchanged dir/spectra.tvk "$saved" "spectra changed by a sort with a changed specinfo"
cp specinfo.orig dir/specinfo
cp spectra.orig dir/spectra.tvk

# export and plot refuse a spectrum larger than they hold (16385 x 16385 bytes, sparse on disc)
mkdir big
{ printf TVKSPEC1; le32 1; le32 1; le32 3; printf big; le32 1; le32 1; le32 0; le32 16385; le32 16385; le32 0
  le64 268468225; } >big/spectra.tvk
truncate -s $((8 + 4 + 4 + 4 + 3 + 24 + 8 + 268468225)) big/spectra.tvk || fail "truncate"
expect nonzero "has 268468225 channels: export and plot take at most" "$tarvik" spectra big BIG --format txt
expect nonzero "has 268468225 channels" "$tarvik" plot big BIG -o big.png
rm -rf big

# an export that fails leaves the file it would have replaced, and a device or pipe in place
echo keep >keep.txt
expect nonzero "is 1-D: a matrix holds 2-D spectra" "$tarvik" spectra dir GESUM --format mat -o keep.txt
[ "$(cat keep.txt)" = keep ] || fail "a refused export removed or spoiled the file it would replace"
expect ok "" "$tarvik" spectra dir GESUM --format txt -o keep.txt
head -1 keep.txt | grep -q "^# spectrum gesum" || fail "an export did not replace the file"
ls keep.txt.* >/dev/null 2>&1 && fail "an export left its temporary file"
mkfifo pipe || fail "mkfifo"
cat pipe >piped.txt &
expect ok "" "$tarvik" spectra dir GESUM --format txt -o pipe
wait
cmp -s piped.txt keep.txt || fail "an export through a pipe differs"
cat pipe >/dev/null &
expect nonzero "a matrix holds 2-D spectra" "$tarvik" spectra dir GESUM --format mat -o pipe
wait
[ -p pipe ] || fail "a refused export removed the pipe it wrote to"
# a write that fails half-way (a file size limit of 512 bytes) leaves the old file and no other
echo keep >keep.spe
(trap '' XFSZ; ulimit -f 1; exec "$tarvik" spectra dir GESUM --format spe -o keep.spe) 2>err.txt &&
    fail "an export past the file size limit succeeded"
grep -q "cannot write" err.txt || { fail "no message for a failed write"; cat err.txt; }
[ "$(cat keep.spe)" = keep ] || fail "a failed export spoiled the file it would replace"
ls keep.spe.* >/dev/null 2>&1 && fail "a failed export left its temporary file"

# One sort at a time in a directory. The first sort reads a FIFO, so it holds the directory while
# the test tries a second sort and merges; opening the FIFO for writing returns once the sorter
# has opened it, which is after it took the lock. A watchdog opens the FIFO itself should the
# sorter never do so, so that the test fails instead of hanging.
counts() { "$tarvik" spectra dir | awk '$1 == "gesum" { print $NF }'; }
one=$(counts)
mkfifo feed || fail "mkfifo"
"$tarvik" sort -q dir feed 2>first.txt &
first=$!
(sleep 60; exec 4<feed) >/dev/null 2>&1 &
watchdog=$!
exec 3>feed
held=$(cksum <dir/spectra.tvk)
expect nonzero "sorter: another sort or merge (process [0-9]*) is using .*/dir; nothing sorted" \
    "$tarvik" sort -q dir a.eg
[ $status -eq 2 ] || fail "a sort into a directory in use: status $status, not 2"
expect nonzero "another sort or merge (process [0-9]*) is using dir; nothing written to dir" \
    "$tarvik" merge dir dir
unchanged dir/spectra.tvk "$held" "a refused sort or merge changed the spectra of a sort in progress"
expect ok "" "$tarvik" merge merged dir   # reading a directory in use is safe: the save is atomic
cat a.eg >&3
exec 3>&-
wait $first || { fail "the sort holding the directory failed"; cat first.txt; }
kill $watchdog 2>/dev/null
[ "$(counts)" = $((2 * one)) ] || fail "two sorts into one directory: gesum holds $(counts), not $((2 * one))"
expect ok "" "$tarvik" sort -q dir a.eg
[ "$(counts)" = $((3 * one)) ] || fail "a sort after the directory was freed: gesum holds $(counts), not $((3 * one))"
[ -f dir/.tarvik.lock ] || fail "no lock file in the sort directory"

# output that cannot be written fails the command (only through a shell redirection: a faulty
# command run as root must never be handed a device path to remove)
[ -c /dev/full ] || { fail "/dev/full is not a device here"; exit 1; }
for command in "spectra dir" "spectra dir GESUM" "spectra dir GESUM --format csv" "sort dir a.eg" \
               "cz info a.eg"; do
    # shellcheck disable=SC2086
    "$tarvik" $command >/dev/full 2>err.txt && fail "tarvik $command > /dev/full succeeded"
done

# output streams: a file that opening would empty (an input file, another stream's file), a
# plug-in that cannot be loaded or shares discfd[0] with an input plug-in, and a file that cannot
# be created are refused before anything is sorted; a write that fails stops the sort, status 1
cat >out.sort <<'PROG'
*FORMATS
GE [1:30] (ENERGY, TIME:14, BGO:1, PILEUP:1, ESUM)
*SPECTRA
GESUM 1024
*COMMANDS
OUTPUT 1 EVENT
INC GESUM(GE[1].ENERGY / 64)
*FINISH
PROG
expect ok "" "$tarvik" build out.sort out || exit 1
expect ok "" "$tarvik" sort -q out a.eg
out_saved=$(cksum <out/spectra.tvk) data_saved=$(cksum <a.eg)
cp a.eg a.001
while IFS='|' read -r pattern options; do
    # shellcheck disable=SC2086
    expect nonzero "$pattern" "$tarvik" sort -q $options out a.eg a.001
    [ $status -eq 2 ] || fail "sort $options: status $status, not 2"
    unchanged out/spectra.tvk "$out_saved" "spectra changed by a refused sort ($options)"
    unchanged a.eg "$data_saved" "the input file changed ($options)"
done <<'CASES'
names the input file|--output 1=a.eg
names the input file|-o ./a.eg
names the input file|-o a
both name|--output 1=x.eg --output 3=x.eg
cannot load output plug-in|--output-handler no_such_plugin -o x.eg
usage|--max-file-size 0 -o x.eg
usage|--output-trace 10 -o x.eg
but no file|--output-handler 2=eurogam_cz_out -o x.eg
but no file|--output-handler eurogam_cz_out
usage|--output 5=x.eg
usage|--output 2=
usage|--output-handler 0=eurogam_cz_out -o x.eg
cannot create|-o nodir/x.eg
discfd|--input xsys_disc --output-handler eurogam_cz_out -o x.eg
CASES
# the output plug-in's trace level is passed on: it says what it opens and writes
expect ok "" "$tarvik" sort -q out a.eg --output 2=t.cz --output-handler 2=eurogam_cz_out --output-trace 1
grep -q "Output stream 2: Opening file .*t.cz" out.txt || fail "no trace of the output plug-in"

# a relative output file is the caller's, however the option is written
for option in "-o rel1.eg" "-orel2.eg" "--output 2=rel3.eg" "--output=rel4.eg" "-o 1:rel5.eg"; do
    # shellcheck disable=SC2086
    expect ok "" "$tarvik" sort -q out a.eg $option
    file=${option##*[ =:o]}
    [ -e "$file" ] && [ ! -e "out/$file" ] || fail "sort $option: no $file beside the caller"
done
expect nonzero "cannot write /dev/full: No space left on device; the sort stops" "$tarvik" sort -q out a.eg -o /dev/full
[ $status -eq 1 ] || fail "a failed output write: status $status, not 1"
[ "$(cksum <out/spectra.tvk)" = "$out_saved" ] && fail "the spectra of a sort stopped by a failed write were not saved"

[ $failures -eq 0 ] && echo "all sort directory file checks passed"
exit $((failures != 0))
