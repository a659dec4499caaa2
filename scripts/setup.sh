# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by scripts/run and scripts/test: installs what is missing, then configures and builds.
# Sourced, not run.

PACKAGES=(
    cmake ninja-build g++ pkg-config python3
    qt6-base-dev libgl-dev qt6-translations-l10n fonts-liberation
    libbenchmark-dev
    clang libclang-rt-14-dev
    libqscintilla2-qt6-dev libqscintilla2-qt6-l10n
    xvfb xauth xdotool libxcb1-dev
    desktop-file-utils appstream dpkg-dev imagemagick libqt6svg6
    chromium
)

install_missing_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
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
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# build DIR [cmake options...]
build() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    fi
    cmake --build "$dir"
}

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
