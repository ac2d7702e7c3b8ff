#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the game for the browser into build-web/, leaving the static site
# in build-web/site/ (any static web server serves it as it is, e.g.
# `python3 -m http.server -d build-web/site`):
#  - installs Debian's emscripten when it is missing (about 1.3 GB; only
#    this script installs it, never scripts/deps.sh, which play.sh runs);
#  - builds the native game's data and icons (scripts/deps.sh --play, then
#    the gamedata and installfiles targets in build/), which the page serves
#    as they are;
#  - fetches Allegro 4.4's own source once, as Debian's source package,
#    through a private apt configuration in build-web/allegro/ (the
#    machine's apt sources are not touched), checks the .orig tarball's
#    SHA-256 and builds it for WebAssembly with emcmake;
#  - builds the game (web/CMakeLists.txt) against it.
# Extra arguments go to the game's CMake configuration (e.g. -DQB_WERROR=ON).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-web"
allegro="$out/allegro"
orig_name="allegro4.4_4.4.3.1.orig.tar.gz"
orig_sha256="ec19dbc9a021244582b4819b3583ee594b50141f9fcf6944a4ed8069cbf8d4d4"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
jobs="$(nproc)"

# Debian's emscripten runs its tools with node; a node that is not Debian's
# own does not look in Debian's module folder by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# Its Python scripts are Debian's, for Debian's python3, which is also the
# quickest to start when a shim (pyenv) stands first on the PATH.
[ -x /usr/bin/python3 ] && export EMSDK_PYTHON="${EMSDK_PYTHON:-/usr/bin/python3}"
if ! command -v emcmake >/dev/null; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq emscripten
fi

# The data is the native build's: the game's own packages build it. A build
# folder that is there already (the test command's, with every part on)
# keeps its settings; a new one gets the game alone, as the play command's.
bash "$root/scripts/deps.sh" --play
if [ ! -f "$root/build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF -DQB_BUILD_HALL=OFF >/dev/null
fi
cmake --build "$root/build" -j"$jobs" --target gamedata installfiles

# Allegro's source: Debian's source package of the version the native game
# links, fetched with apt's own download and signature checks, then the
# tarball checked against the hash it was first read with. The Debian
# revision's .debian.tar.xz is not needed and may be missing from the
# mirror, which makes apt-get source fail although the tarball came.
fetch_allegro() {
    local apt="$allegro/apt"
    mkdir -p "$apt/lists/partial" "$apt/parts" "$apt/cache" "$allegro/download"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
        "http://deb.debian.org/debian bookworm main" >"$apt/sources.list"
    local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
                   -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
    [ "$(id -u)" -ne 0 ] || options+=(-o "APT::Sandbox::User=root")
    apt-get "${options[@]}" update -qq
    (cd "$allegro/download" && apt-get "${options[@]}" source --download-only allegro4.4 ||
        [ -f "$orig_name" ])
}
orig="$allegro/download/$orig_name"
if ! echo "$orig_sha256  $orig" | sha256sum -c --status 2>/dev/null; then
    rm -f "$orig"
    fetch_allegro
    if ! echo "$orig_sha256  $orig" | sha256sum -c --status; then
        echo "web.sh: $orig_name does not have the expected SHA-256 $orig_sha256" >&2
        exit 1
    fi
fi

# Allegro for WebAssembly: the library alone, no platform drivers (the
# browser's come from web/drivers), rebuilt only when the flags change;
# with WebAssembly's SIMD, as the game, so that its pixel loops (rectfill's
# rows, among them) vectorise.
allegro_flags=(-DSHARED=off -DWANT_MODULES=off -DWANT_X11=off -DWANT_OSS=off -DWANT_ALSA=off
               -DWANT_JACK=off -DWANT_SGIAUDIO=off -DWANT_LINUX_CONSOLE=off
               -DWANT_ALLEGROGL=off -DWANT_LOADPNG=off -DWANT_LOGG=off -DWANT_JPGALLEG=off
               -DWANT_EXAMPLES=off -DWANT_TOOLS=off -DWANT_TESTS=off -DRT_LIBRARY=c
               -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-msimd128)
stamp="$allegro/install/built-with"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$orig_sha256 ${allegro_flags[*]}" ]; then
    rm -rf "$allegro/source" "$allegro/build" "$allegro/install"
    mkdir -p "$allegro/source"
    tar -xzf "$orig" -C "$allegro/source" --strip-components=1
    emcmake cmake -S "$allegro/source" -B "$allegro/build" "${allegro_flags[@]}" \
        -DCMAKE_INSTALL_PREFIX="$allegro/install" -Wno-dev >"$allegro/configure.log" 2>&1 ||
        { tail -20 "$allegro/configure.log" >&2; exit 1; }
    cmake --build "$allegro/build" -j"$jobs" >"$allegro/build.log" 2>&1 ||
        { tail -20 "$allegro/build.log" >&2; exit 1; }
    cmake --install "$allegro/build" >/dev/null
    echo "$orig_sha256 ${allegro_flags[*]}" >"$stamp"
fi

emcmake cmake -S "$root/web" -B "$out" -DQB_ALLEGRO_PREFIX="$allegro/install" \
    -DQB_DATA_DIR="$root/build/game/data" \
    -DQB_ICON_DIR="$root/build/dist/icons" "$@" >/dev/null
cmake --build "$out" -j"$jobs"
echo "web.sh: the site is in $out/site"
