# Sourced by setup.sh and test.sh: makes sure the Debian packages the build needs are there,
# installing the missing ones when run as root, otherwise saying exactly what to install.
tarvik_packages="cmake make g++ gcc bison flex pkg-config libgtest-dev libgmock-dev libbenchmark-dev
 libzstd-dev liblzma-dev zlib1g-dev gnuplot-nox libcpp-httplib-dev"

ensure_packages() {
    local missing=()
    for p in $tarvik_packages "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y -q "${missing[@]}" >/dev/null 2>&1 ||
            { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q "${missing[@]}" >/dev/null; } ||
            { echo "Could not install: ${missing[*]}"; return 1; }
    else
        echo "These Debian packages are missing. Install them first, as root:"
        echo "  apt-get install -y ${missing[*]}"
        return 1
    fi
}

# The npm packages of the page of tarvik serve (uPlot; with `dev`, also puppeteer-core for the
# browser test, which drives Debian's chromium: no browser is downloaded). Installed before CMake
# runs, which copies uPlot into the page's tree.
ensure_page_packages() {
    local dir=runtime/serve/www omit=(--omit=dev)
    [ "${1:-}" = dev ] && omit=()
    if [ -d "$dir/node_modules/uplot" ] && { [ "${1:-}" != dev ] || [ -d "$dir/node_modules/puppeteer-core" ]; }; then
        return 0
    fi
    command -v npm >/dev/null || ensure_packages nodejs npm || return 1
    echo "Installing the page's npm packages in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund "${omit[@]}" >/dev/null) ||
        { echo "Could not install the npm packages of $dir (npm ci)"; return 1; }
}

jobs=$(nproc 2>/dev/null || echo 2)
