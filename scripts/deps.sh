#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the project needs, only those that are
# missing, through sudo when not root.
#
#   deps.sh --play   what building and running the game needs (play.sh):
#                    the compiler, CMake, pkg-config, Allegro and zlib
#   deps.sh          all of it (test.sh, fuzz.sh): the game's set, then the
#                    tests', benchmarks', hall server's, packaging, fuzzing
#                    and browser test's packages, and the browser test's
#                    npm package from its lock file
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
full=1
case "${1:-}" in
--play) full=0 ;;
"") ;;
*)
    echo "usage: deps.sh [--play]" >&2
    exit 2
    ;;
esac
# The game and its data: Allegro, and zlib for the icons' PNG writer (the
# build paints the icons with the data).
packages=(g++ make cmake pkg-config liballegro4-dev zlib1g-dev)
if [ "$full" -eq 1 ]; then
    # The tests and benchmarks with what they run the game under and compare
    # it with (Xvfb, xdotool, ImageMagick, other module players); the
    # install's checks and the .deb (dpkg-dev's dpkg-shlibdeps, lintian); the
    # hall server (SQLite, PostgreSQL through libpq, ICU for the blocked
    # names' case folding), its tests (a PostgreSQL server of their own,
    # slowhttptest's floods of slow clients, sqlite3 to check a backup,
    # systemd-analyze to check the service unit) and the browser test; clang
    # with its sanitizer and libFuzzer runtimes for the fuzz pass (fuzz.sh).
    packages+=(build-essential libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xdotool x11-utils imagemagick openmpt123 xmp sox
               dpkg-dev lintian desktop-file-utils appstream man-db
               libcpp-httplib-dev libsqlite3-dev nlohmann-json3-dev libssl-dev curl jq chromium
               libpq-dev postgresql slowhttptest libicu-dev sqlite3 systemd
               clang-14 libclang-rt-14-dev)
    # Node and npm: any Node from 18 on runs the browser test; a machine that
    # has one already (with its own npm) keeps it.
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ] && [ -n "$sudo" ] && ! command -v sudo >/dev/null; then
    # Without sudo only root can install: say what root has to run, and stop
    # before anything is built against packages that are not there.
    echo "deps.sh: these packages are missing and, without sudo, only root can install them:" >&2
    echo "    ${missing[*]}" >&2
    echo "deps.sh: as root (su -), run" >&2
    echo "    apt-get update && apt-get install -y ${missing[*]}" >&2
    echo "deps.sh: then run this command again." >&2
    exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update -qq
    # Through env: sudo would drop the variable from the environment.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
[ "$full" -eq 1 ] || exit 0
# puppeteer-core drives the chromium above; it downloads no browser.
browser="$root/tests/browser"
if [ ! -f "$browser/node_modules/.package-lock.json" ] ||
    [ "$browser/package-lock.json" -nt "$browser/node_modules/.package-lock.json" ]; then
    npm ci --prefix "$browser" --no-audit --no-fund --loglevel=error
fi
