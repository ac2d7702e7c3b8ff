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
#  - fetches Allegro 4.4's own source once, as Debian's source package
#    checked by its SHA-256 (scripts/allegro_source.sh), into
#    build-web/allegro/, and builds it for WebAssembly with emcmake;
#  - builds the game (web/CMakeLists.txt) against it.
# Extra arguments go to the game's CMake configuration (e.g. -DQB_WERROR=ON).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-web"
allegro="$out/allegro"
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

# The data is the native build's (scripts/native_data.sh).
bash "$root/scripts/native_data.sh" "$jobs"

# Allegro's source: Debian's source package of the version the native game
# links (scripts/allegro_source.sh).
source "$root/scripts/allegro_source.sh"
allegro_tarball "$allegro"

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
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$allegro_orig_sha256 ${allegro_flags[*]}" ]; then
    rm -rf "$allegro/source" "$allegro/build" "$allegro/install"
    mkdir -p "$allegro/source"
    tar -xzf "$allegro_orig" -C "$allegro/source" --strip-components=1
    emcmake cmake -S "$allegro/source" -B "$allegro/build" "${allegro_flags[@]}" \
        -DCMAKE_INSTALL_PREFIX="$allegro/install" -Wno-dev >"$allegro/configure.log" 2>&1 ||
        { tail -20 "$allegro/configure.log" >&2; exit 1; }
    cmake --build "$allegro/build" -j"$jobs" >"$allegro/build.log" 2>&1 ||
        { tail -20 "$allegro/build.log" >&2; exit 1; }
    cmake --install "$allegro/build" >/dev/null
    echo "$allegro_orig_sha256 ${allegro_flags[*]}" >"$stamp"
fi

emcmake cmake -S "$root/web" -B "$out" -DQB_ALLEGRO_PREFIX="$allegro/install" \
    -DQB_DATA_DIR="$root/build/game/data" \
    -DQB_ICON_DIR="$root/build/dist/icons" "$@" >/dev/null
cmake --build "$out" -j"$jobs"
echo "web.sh: the site is in $out/site"
