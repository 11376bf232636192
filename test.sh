#!/usr/bin/env bash
# Runs every test: a normal build in build/ and an AddressSanitizer + UndefinedBehaviorSanitizer
# build in build-asan/, each with the whole CTest suite, and a Release build of the programs in
# build-release/. All three make warnings errors (TARVIK_WERROR), so a new warning at any of
# these optimisation levels stops here rather than in a user's build.
set -eu
cd "$(dirname "$0")"
. scripts/packages.sh
ensure_packages
# chromium and the page's npm packages serve the browser test of tarvik serve, which says
# SKIPPED without them: a machine that cannot have them still runs everything else.
ensure_packages chromium || echo "chromium is not available: the browser test of tarvik serve will be skipped"
ensure_page_packages dev || echo "the page's npm packages are not available: the browser test will be skipped"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_suite() {
    local dir=$1
    shift
    echo "== build $dir $*"
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    echo "== tests in $dir"
    (cd "$dir" && ctest -j"$jobs" --output-on-failure --timeout 600)
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WERROR=ON
echo "== build build-release (-O3, programs and plug-ins only)"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTARVIK_WERROR=ON -DTARVIK_TESTS=OFF \
      -DTARVIK_BENCH=OFF >/dev/null
cmake --build build-release -j"$jobs"
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVIK_SANITIZE=ON -DTARVIK_BENCH=OFF -DTARVIK_WERROR=ON
echo "== all tests passed"
