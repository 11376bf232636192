#!/bin/sh
# tarvik tape: a volume written in two mount sessions (format F, format D, a name longer than 17
# characters) lists clean and reads back byte for byte; damaged copies make list fail with the
# reason.
# Usage: tarvik_tape_test.sh TARVIK WORKDIR
set -u
. "$(dirname "$0")/../command_checks.sh"
tarvik=$1 work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1

# Data of a known length that is not a whole number of records.
awk 'BEGIN { for (i = 0; i < 12345; i++) printf "%c", 65 + i % 23 }' >run1.dat
awk 'BEGIN { for (i = 0; i < 30001; i++) printf "%c", 48 + i % 41 }' >run2.dat
awk 'BEGIN { for (i = 0; i < 4000; i++) printf "%c", 97 + i % 7 }' >long.dat
: >empty.dat
long=A_RUN_NAME_LONGER_THAN_SEVENTEEN

expect ok "" "$tarvik" tape write vol.tap --volume runa --block 2048 run1.dat
expect ok "" "$tarvik" tape write vol.tap --volume RUNA --block 8192 --record 1000 run2.dat "$long=long.dat" empty.dat
grep -q "empty: not written" out.txt || fail "the empty file was not reported"
expect nonzero "wrong tape" "$tarvik" tape write vol.tap --volume RUNB run1.dat
expect nonzero "whole records" "$tarvik" tape write vol.tap --volume RUNA --block 1024 --record 1022 run1.dat
expect nonzero "usage" "$tarvik" tape write vol.tap run1.dat

expect ok "" "$tarvik" tape list vol.tap
grep -q "structure: clean" out.txt || fail "list is not clean"
grep -q "RUN1.DAT *F *2048 *2048 *7 *7" out.txt || { fail "RUN1.DAT's line"; cat out.txt; }
grep -q "RUN2.DAT *D *8192 *1000 *4 *31" out.txt || { fail "RUN2.DAT's line"; cat out.txt; }
grep -q "$long *D.*HDR1-4 EOF1-4" out.txt || { fail "the long name's line"; cat out.txt; }
grep -q "EMPTY" out.txt && fail "the empty file is on the volume"
expect ok "" "$tarvik" tape list vol.tap --json
grep -q '"clean": true' out.txt || fail "json is not clean"
grep -q '"name": "RUN2.DAT", "format": "D", "block_length": 8192, "record_length": 1000' out.txt ||
    { fail "json of RUN2.DAT"; cat out.txt; }

for pair in RUN1.DAT:run1.dat RUN2.DAT:run2.dat "$long:long.dat"; do
    name=${pair%%:*} file=${pair#*:}
    expect ok "" "$tarvik" tape extract vol.tap "$name" "out-$file"
    cmp -s "$file" "out-$file" || fail "$name does not read back as $file"
done
expect nonzero "file not found" "$tarvik" tape extract vol.tap RUN1 out-prefix
[ -e out-prefix ] && fail "a prefix of a name was extracted"
expect nonzero "cannot open" "$tarvik" tape list no-such-dir/none.tap

# Damaged copies, each with the reason list must give.
python3 - <<'PY' || fail "cannot make damaged images"
d = open("vol.tap", "rb").read()
def save(name, data): open(name, "wb").write(data)
save("cut.tap", d[:len(d) // 2])
i = d.find(b"EOF1RUN2.DAT")
save("count.tap", d[:i + 54] + b"000009" + d[i + 60:])
save("single-mark.tap", d[:-4])
i = d.find(b"HDR2D")
save("field.tap", d[:i + 6] + b"x" + d[i + 7:])
# The mark after RUN1.DAT's data: the four zero bytes before EOF1's leading length.
i = d.find(b"EOF1RUN1.DAT") - 4
save("no-mark.tap", d[:i - 4] + d[i:])
i = d.find(b"HDR1RUN2.DAT") - 4
n = int.from_bytes(d[i - 4:i], "little")
save("trailer.tap", d[:i - 4] + (n + 2).to_bytes(4, "little") + d[i:])
PY
for case in "cut:cut short" "count:EOF1 counts 9 blocks, 4 were read" "single-mark:two tape marks" \
            "field:HDR2 has fields" "no-mark:no tape mark after the data" "trailer:damaged image"; do
    image=${case%%:*}.tap reason=${case#*:}
    "$tarvik" tape list "$image" >out.txt 2>err.txt
    [ $? -eq 1 ] || fail "list of $image did not exit 1"
    grep -q "fault: .*$reason" out.txt || { fail "list of $image: no '$reason'"; cat out.txt; }
done

[ $failures -eq 0 ] && echo "all tarvik tape checks passed"
exit $failures
