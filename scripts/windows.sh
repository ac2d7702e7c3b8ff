#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the game for x86_64 Windows into build-win/: quillowbrant.exe,
# qbreplay.exe and modrender.exe with data/ beside them (the folder plays as
# it is, under Wine too), quillowbrant-VERSION-win64.zip of them and the
# installer quillowbrant-VERSION-setup.exe:
#  - installs Debian's mingw-w64 cross compiler, its zlib, NSIS, patch and
#    Wine (for the tests) when missing (about 1.1 GB; only this script installs
#    them, never scripts/deps.sh, which play.sh runs);
#  - builds the native game's data and icons (scripts/deps.sh --play, then
#    the gamedata and installfiles targets in build/), which the Windows
#    programs read as they are;
#  - fetches Allegro 4.4's own source once, as Debian's source package
#    checked by its SHA-256 (scripts/allegro_source.sh), into
#    build-win/allegro/, applies win/allegro/*.patch (each says why) and
#    builds it as a static library with the mingw-w64 toolchain;
#  - builds the programs and the releases (win/CMakeLists.txt) against it.
# Extra arguments go to the game's CMake configuration (e.g. -DQB_WERROR=ON).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-win"
allegro="$out/allegro"
toolchain="$root/win/toolchain-mingw64.cmake"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
jobs="$(nproc)"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v makensis >/dev/null ||
    ! command -v wine >/dev/null || ! command -v patch >/dev/null ||
    [ ! -f /usr/x86_64-w64-mingw32/lib/libz.a ]; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev nsis wine wine64 patch
fi

# The data is the native build's (scripts/native_data.sh).
bash "$root/scripts/native_data.sh" "$jobs"

source "$root/scripts/allegro_source.sh"
allegro_tarball "$allegro"

# Allegro for Windows: the library with its Windows drivers (DirectX, GDI,
# WaveOut), none of its add-ons, examples or tools; rebuilt only when the
# source, a patch or the flags change.
allegro_flags=(-DSHARED=off -DWANT_ALLEGROGL=off -DWANT_LOADPNG=off -DWANT_LOGG=off
               -DWANT_JPGALLEG=off -DWANT_EXAMPLES=off -DWANT_TOOLS=off -DWANT_TESTS=off
               -DCMAKE_BUILD_TYPE=Release)
patches=("$root"/win/allegro/*.patch)
built_with="$allegro_orig_sha256 $(cat "${patches[@]}" "$toolchain" | sha256sum | cut -d' ' -f1) ${allegro_flags[*]}"
stamp="$allegro/install/built-with"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$built_with" ]; then
    rm -rf "$allegro/source" "$allegro/build" "$allegro/install"
    mkdir -p "$allegro/source"
    tar -xzf "$allegro_orig" -C "$allegro/source" --strip-components=1
    for patch in "${patches[@]}"; do
        patch -d "$allegro/source" -p1 --quiet --forward <"$patch"
    done
    cmake -S "$allegro/source" -B "$allegro/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        "${allegro_flags[@]}" -DCMAKE_INSTALL_PREFIX="$allegro/install" -Wno-dev \
        >"$allegro/configure.log" 2>&1 || { tail -20 "$allegro/configure.log" >&2; exit 1; }
    cmake --build "$allegro/build" -j"$jobs" >"$allegro/build.log" 2>&1 ||
        { tail -20 "$allegro/build.log" >&2; exit 1; }
    cmake --install "$allegro/build" >/dev/null
    echo "$built_with" >"$stamp"
fi

# The .exe's icon: the desktop icons' PNG pictures in one .ico file (an ICO
# entry may hold a PNG as it is; width and height 0 mean 256).
make_ico() {
    local ico="$1" offset sizes=(32 48 64 128 256) size png length
    shift
    offset=$((6 + 16 * ${#sizes[@]}))
    le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
    {
        printf '\x00\x00\x01\x00'
        printf "\\x$(printf %02x ${#sizes[@]})\\x00"
        for size in "${sizes[@]}"; do
            png="$root/build/dist/icons/${size}x${size}/quillowbrant.png"
            length=$(stat -c %s "$png")
            printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size & 255)))\\x00\\x00\\x01\\x00\\x20\\x00"
            le32 "$length"
            le32 "$offset"
            offset=$((offset + length))
        done
        for size in "${sizes[@]}"; do
            cat "$root/build/dist/icons/${size}x${size}/quillowbrant.png"
        done
    } >"$ico"
}
mkdir -p "$out"
make_ico "$out/quillowbrant.ico"

cmake -S "$root/win" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQB_ALLEGRO_PREFIX="$allegro/install" -DQB_DATA_DIR="$root/build/game/data" \
    -DQB_ICON_FILE="$out/quillowbrant.ico" "$@" >/dev/null
cmake --build "$out" -j"$jobs"
cmake --build "$out" --target zip installer
# The portable GoogleTest programs, for the tests under Wine (tests/win),
# when GoogleTest's source is there (the test command's packages bring it).
[ ! -f /usr/src/googletest/CMakeLists.txt ] || cmake --build "$out" -j"$jobs" --target gtests
echo "windows.sh: the programs are in $out, with $(cd "$out" && ls quillowbrant-*-win64.zip quillowbrant-*-setup.exe | tr '\n' ' ')"
