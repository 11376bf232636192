#!/usr/bin/env bash
# The parser trace of *DEBUG ON grows with the program, not with the square of its nesting: each
# "Stack now" line shows the top of the stack only, so twice the nesting gives about twice the
# trace.
# usage: debug_trace_bound.sh SORTGEN
set -u
sortgen=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
trace_bytes() {   # nesting depth
    python3 -c "
n = $1
print('*FORMATS\nA 1\n*DATA\nWORD B\n*COMMANDS\n*DEBUG ON\nB = ' + '(' * n + 'A' + ')' * n + '\n*DEBUG OFF\n*FINISH')" > p.sort
    "$sortgen" -s -l"$work" < p.sort > /dev/null 2> trace.txt
    wc -c < trace.txt
}
small=$(trace_bytes 300)
large=$(trace_bytes 600)
widest=$(grep "^Stack now" trace.txt | awk '{ print NF }' | sort -n | tail -1)
echo "trace of nesting 300: $small bytes, of 600: $large bytes; widest stack line $widest fields"
status=0
[ "$small" -gt 1000 ] || { echo "FAIL: no trace written"; status=1; }
[ $((large * 10)) -lt $((small * 25)) ] || { echo "FAIL: the trace grows faster than the program"; status=1; }
[ "${widest:-0}" -le 40 ] || { echo "FAIL: a stack line shows the whole stack"; status=1; }
exit $status
