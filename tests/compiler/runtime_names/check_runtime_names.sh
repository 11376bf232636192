#!/usr/bin/env bash
# Every name the runtime's header declares (its macros, functions, types and variables, and
# those of the headers of its own it includes) is refused as a USER or EXEC routine name with
# D37 (or as a syntax error, where it is a word of the language): a routine of that name would be declared twice in the generated C, or would call the
# runtime's function in place of the user's. Fails when the header gains a name sortgen allows.
# usage: check_runtime_names.sh SORTGEN RUNTIME_DIR INCLUDE_DIR [CC]
set -u
sortgen=$(realpath "$1")
runtime=$(cd "$2" && pwd)
include=$(cd "$3" && pwd)
cc=${4:-cc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The header as the generated C sees it, without the C library's headers (stood in by empty
# files) and without the compiler's own macros.
mkdir "$work/libc"
for h in stdio.h stdlib.h string.h strings.h math.h; do : > "$work/libc/$h"; done
"$cc" -E -dM -x c /dev/null | sed -n 's/^#define \([A-Za-z_][A-Za-z0-9_]*\).*/\1/p' | sort -u > "$work/predefined"
"$cc" -E -dD -P -nostdinc -I "$work/libc" -I "$include" "$runtime/tarvik-unix.h" > "$work/header" || exit 2

{
    sed -n 's/^#define \([A-Za-z_][A-Za-z0-9_]*\).*/\1/p' "$work/header" | grep -vxFf "$work/predefined"
    # declarations, one per statement, with struct bodies and array sizes dropped
    grep -v '^#' "$work/header" | tr '\n' ' ' | sed 's/{[^{}]*}//g; s/\[[^]]*\]//g' | tr ';' '\n' |
    while read -r statement; do
        [ -n "$statement" ] || continue
        if [[ $statement =~ \(\ *\*\ *([A-Za-z_][A-Za-z0-9_]*)\ *\) ]]; then   # a function pointer type
            echo "${BASH_REMATCH[1]}"
        elif [[ $statement =~ ([A-Za-z_][A-Za-z0-9_]*)\ *\( ]]; then            # a function
            echo "${BASH_REMATCH[1]}"
        else                                                                 # variables, types
            echo "$statement," | grep -oE '[A-Za-z_][A-Za-z0-9_]* *,' | tr -d ' ,'
        fi
    done
} | sort -u > "$work/names"

# sortgen writes a USER routine's name in upper case and an EXEC routine's in lower case: a
# name of mixed case is one neither statement can give.
program() {
    printf '*FORMATS\nGE [1:4] (E)\n*COMMANDS\n%s\n*FINISH\n' "$1"
}
refused() {   # the statement, in a program that is sound without it
    program "$1" | (cd "$work" && "$sortgen" -feurogam > "$work/out" 2>&1)
    case $? in 0|4) return 1 ;; esac
}
if refused "EXEC mine GE[1].E" || refused "USER MINE(GE[1].E)"; then
    echo "FAIL: a routine of a name of its own is refused"; cat "$work/out"; exit 1
fi
checked=0
failed=0
while read -r name; do
    if [ "$name" = sym4d ]; then   # the runtime's own EXEC routine
        continue
    elif [[ ! $name =~ [A-Z] ]]; then
        statement="EXEC $name GE[1].E"
    elif [[ ! $name =~ [a-z] ]]; then
        statement="USER $name(GE[1].E)"
    else
        continue
    fi
    checked=$((checked + 1))
    # D37, or a syntax error where the name is one of the language's words
    if ! refused "$statement" || ! grep -q "D37.*-- ${name^^}\$\|near \"$name\": parse error" "$work/out"; then
        echo "FAIL: $statement is not refused"
        failed=$((failed + 1))
    fi
done < "$work/names"
echo "$((checked - failed)) names refused, $failed allowed"
[ "$failed" = 0 ] && [ "$checked" -gt 50 ]
