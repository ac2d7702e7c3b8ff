#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building, playing and testing need,
# only those that are missing, through sudo when not root; then the npm
# package of the browser test (tests/browser) from its lock file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The fourth line serves the install: the icons' PNG writer (zlib), the .deb
# (dpkg-dev's dpkg-shlibdeps) and the checks of what is installed; the last
# two the hall server (SQLite, and PostgreSQL through libpq), its tests (a
# PostgreSQL server of their own, slowhttptest's floods of slow clients) and
# the browser test.
packages=(build-essential cmake pkg-config liballegro4-dev libgtest-dev libgmock-dev
          libbenchmark-dev xvfb xdotool x11-utils imagemagick openmpt123 xmp sox
          zlib1g-dev dpkg-dev lintian desktop-file-utils appstream man-db
          libcpp-httplib-dev libsqlite3-dev nlohmann-json3-dev libssl-dev curl jq chromium
          libpq-dev postgresql slowhttptest)
# Node and npm: any Node from 18 on runs the browser test; a machine that
# has one already (with its own npm) keeps it.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
# puppeteer-core drives the chromium above; it downloads no browser.
browser="$root/tests/browser"
if [ ! -f "$browser/node_modules/.package-lock.json" ] ||
    [ "$browser/package-lock.json" -nt "$browser/node_modules/.package-lock.json" ]; then
    npm ci --prefix "$browser" --no-audit --no-fund --loglevel=error
fi
