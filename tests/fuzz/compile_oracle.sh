#!/usr/bin/env bash
# The compile-and-sort oracle: every program sortgen accepts must give C that compiles, and a
# sorter that sorts a small data file without crashing. Takes a fuzz queue (or any directory of
# programs), keeps the programs sortgen accepts (status 0 or 4), builds each with `tarvik build`
# (with stubs for its USER and EXEC routines when it has any) and sorts the example data with it;
# reports every program whose C does not compile or whose sorter crashes or hangs.
#
# usage: compile_oracle.sh BUILD_DIR PROGRAM_DIR [MAX_PROGRAMS]
#   BUILD_DIR holds bin/sortgen, bin/tarvik and bin/tarvik-example-data.
# Failing programs are copied to $ORACLE_FAILURES (default ./oracle-failures) with their logs.
set -u
bin=$(realpath "$1")/bin
programs=$(realpath "$2")
max=${3:-1000000}
failures_dir=$(realpath -m "${ORACLE_FAILURES:-oracle-failures}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work

"$bin/tarvik-example-data" "$work/data.eg" > /dev/null || { echo "cannot write the example data"; exit 2; }

# USER (and EXEC) routines are the user's own C, which the oracle has none of: a build whose link
# missed only routines that tarvik build names as called by those statements is built again with
# stubs for them.
undefined_names() {
    grep -o "undefined reference to \`[A-Za-z0-9_]*'" "$1" | sed "s/.*\`//; s/'$//" | sort -u
}
only_user_routines_missing() {
    local names name
    names=$(undefined_names "$1")
    [ -n "$names" ] || return 1
    for name in $names; do
        grep -q "routine $name is defined by no file\|initialisation $name is defined by no file" "$1" || return 1
    done
}
user_routine_stubs() {   # the generated code calls them without a prototype: any arguments do
    local name
    for name in $(undefined_names "$1"); do
        printf 'int %s() { return 0; }\n' "$name"
    done
}

accepted=0 built=0 failed=0 refused=0
fail() {   # program, what went wrong, log
    failed=$((failed + 1))
    mkdir -p "$failures_dir"
    local name
    name=$(basename "$1")
    cp "$1" "$failures_dir/$name"
    cp "$3" "$failures_dir/$name.log"
    echo "FAIL: $name: $2"
}

for program in "$programs"/*; do
    [ -f "$program" ] || continue
    [ "$accepted" -ge "$max" ] && break
    dir=$work/sort
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && timeout 20 "$bin/sortgen" -s -l"$dir" < "$program" > /dev/null 2>&1)
    case $? in
        0|4) ;;
        *) refused=$((refused + 1)); continue ;;
    esac
    accepted=$((accepted + 1))
    timeout 120 "$bin/tarvik" build "$program" "$dir" > "$work/log" 2>&1
    status=$?
    if [ $status != 0 ] && [ $status != 4 ]; then   # sortgen's statuses: clean, warnings only
        if grep -q "not available yet" "$work/log"; then   # a feature the runtime does not have, said so
            refused=$((refused + 1))
            continue
        fi
        # the user's routines stand in as stubs that do nothing, so that the program still sorts
        if only_user_routines_missing "$work/log"; then
            user_routine_stubs "$work/log" > "$work/stubs.c"
            timeout 120 "$bin/tarvik" build "$program" "$dir" --user "$work/stubs.c" > "$work/log" 2>&1
            status=$?
        fi
        if [ $status != 0 ] && [ $status != 4 ]; then
            fail "$program" "does not build" "$work/log"
            continue
        fi
    fi
    built=$((built + 1))
    # not a terminal on standard input: a PAUSE goes straight on
    timeout 60 "$bin/tarvik" sort -q -c "$dir" "$work/data.eg" > "$work/log" 2>&1 < /dev/null
    status=$?
    # 0 sorted, 1 a sort that reported bad data, 3 a gain matching that found no reference peaks
    # in the oracle's data; anything else (a signal, a timeout) is a fault
    case $status in
        0|1|3) ;;
        2) grep -q "sym4d: .*nothing sorted" "$work/log" || fail "$program" "sorter ended with status 2" "$work/log" ;;
        *) fail "$program" "sorter ended with status $status" "$work/log" ;;
    esac
done
echo "$accepted programs accepted, $built built and sorted, $failed failed, $refused refused"
[ "$failed" = 0 ]
