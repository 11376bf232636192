#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds Tarvik into build/, and runs the shipped example in
# build/example/: builds examples/detector-array.sort, writes the example data, sorts them and
# lists the spectra. Any step that fails stops the script with a non-zero status.
set -eu
cd "$(dirname "$0")"
. scripts/packages.sh
ensure_packages
ensure_page_packages || echo "tarvik serve will draw its page without uPlot until npm can install it"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
step() {
    echo
    echo "== $*"
    "$@"
}
step build/bin/tarvik build examples/detector-array.sort build/example
step build/bin/tarvik-example-data build/example/example-data.eg
# -c: a second run of this script starts the spectra afresh instead of adding to them
step build/bin/tarvik sort -c build/example build/example/example-data.eg
step build/bin/tarvik spectra build/example
