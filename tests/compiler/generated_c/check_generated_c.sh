#!/usr/bin/env bash
# Compiles the C that sortgen writes for each golden program it accepts (status 0 or 4), with
# the runtime's header, to prove that the generated text is C.
# usage: check_generated_c.sh SORTGEN CASES_DIR RUNTIME_DIR INCLUDE_DIR [CC]
set -u
sortgen=$(realpath "$1")
cases=$(cd "$2" && pwd)
runtime=$(cd "$3" && pwd)
include=$(cd "$4" && pwd)
cc=${5:-cc}
checked=0
failed=0
for dir in "$cases"/*/; do
    name=$(basename "$dir")
    [ -f "$dir/stdin" ] || continue
    status=$(cat "$dir/status")
    [ "$status" = 0 ] || [ "$status" = 4 ] || continue   # 1 and 2: the parse stopped part way
    work=$(mktemp -d)
    args=()
    [ -f "$dir/args" ] && read -r -a args < "$dir/args"
    # only the unix runtime's header is here
    case " ${args[*]} " in *" -h"*) [[ " ${args[*]} " == *" -hunix "* ]] || continue ;; esac
    (cd "$work" && HOME="$work" "$sortgen" "${args[@]}" < "$dir/stdin" > /dev/null 2>&1)
    if [ ! -f "$work/ccode.sort" ]; then
        rm -rf "$work"
        continue
    fi
    printf '#include "cdata.sort"\n#include "ccode.sort"\n' > "$work/sorter.c"
    if ! (cd "$work" && "$cc" -std=gnu89 -fsyntax-only -I "$runtime" -I "$include" sorter.c > errors 2>&1) ||
       grep -q "error" "$work/errors"; then
        echo "FAIL: $name"
        head -20 "$work/errors"
        failed=$((failed + 1))
    fi
    checked=$((checked + 1))
    rm -rf "$work"
done
echo "$((checked - failed)) passed, $failed failed"
[ "$failed" = 0 ] && [ "$checked" -gt 0 ]
