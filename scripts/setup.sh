# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts: installs what is missing, then configures and builds. Sourced, not run.

# What building and running the program needs.
PACKAGES=(
    cmake ninja-build g++ pkg-config libacl1-dev
    qt6-base-dev qt6-qpa-plugins libgl-dev qt6-translations-l10n fonts-liberation
    libqscintilla2-qt6-dev libqscintilla2-qt6-l10n libglib2.0-dev libtidy-dev libxxhash-dev
    libqt6svg6
)
# What the tests need on top: benchmarks and fuzzing (compiled by the tests), a virtual X server
# and input, a clipboard owner of another process, the validators, the package tools, a browser,
# the format checker, an HTML5 parser to hold the HTML scanner against, for bench/peers.py the
# plot, and a private accessibility bus (the accessibility test and the benchmarks).
TEST_PACKAGES=(
    python3 libbenchmark-dev clang libclang-rt-14-dev clang-format libgumbo-dev
    xvfb xauth xdotool xclip libxcb1-dev openbox
    desktop-file-utils appstream dpkg-dev imagemagick
    chromium
    python3-matplotlib at-spi2-core dbus dbus-bin
)

# install_missing_packages [PACKAGE...]: the given ones, or PACKAGES.
install_missing_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${PACKAGES[@]}")
    local missing=()
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure DIR [cmake options...]: configures DIR once, or again with new options.
configure() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ] || [ $# -gt 0 ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    fi
}

# build DIR [cmake options...]: configures and builds everything.
build() {
    configure "$@"
    cmake --build "$1"
}

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
