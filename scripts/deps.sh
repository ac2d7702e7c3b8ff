#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need,
# only those that are missing, through sudo when not root.
set -euo pipefail
# The last line serves the install: the icons' PNG writer (zlib), the .deb
# (dpkg-dev's dpkg-shlibdeps) and the checks of what is installed.
packages=(build-essential cmake pkg-config liballegro4-dev libgtest-dev libgmock-dev
          libbenchmark-dev xvfb xdotool x11-utils imagemagick openmpt123 xmp sox
          zlib1g-dev dpkg-dev lintian desktop-file-utils appstream man-db)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
