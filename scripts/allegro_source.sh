#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Allegro 4.4's own source, shared by the builds that compile Allegro
# themselves (scripts/web.sh, scripts/windows.sh). Sourced; then
#   allegro_tarball FOLDER
# leaves Debian's .orig tarball of the version the native game links in
# FOLDER/download/ and sets allegro_orig to its path. It is fetched once, as
# Debian's source package, through a private apt configuration in
# FOLDER/apt/ (the machine's apt sources are not touched), with apt's own
# download and signature checks, then checked against the SHA-256 it was
# first read with (allegro_orig_sha256, which the callers' build stamps use).
allegro_orig_name="allegro4.4_4.4.3.1.orig.tar.gz"
allegro_orig_sha256="ec19dbc9a021244582b4819b3583ee594b50141f9fcf6944a4ed8069cbf8d4d4"

# The Debian revision's .debian.tar.xz is not needed and may be missing from
# the mirror, which makes apt-get source fail although the tarball came.
allegro_fetch() {
    local folder="$1" apt="$1/apt"
    mkdir -p "$apt/lists/partial" "$apt/parts" "$apt/cache" "$folder/download"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
        "http://deb.debian.org/debian bookworm main" >"$apt/sources.list"
    local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
                   -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
    [ "$(id -u)" -ne 0 ] || options+=(-o "APT::Sandbox::User=root")
    apt-get "${options[@]}" update -qq
    (cd "$folder/download" && apt-get "${options[@]}" source --download-only allegro4.4 ||
        [ -f "$allegro_orig_name" ])
}

allegro_tarball() {
    allegro_orig="$1/download/$allegro_orig_name"
    if echo "$allegro_orig_sha256  $allegro_orig" | sha256sum -c --status 2>/dev/null; then
        return 0
    fi
    rm -f "$allegro_orig"
    allegro_fetch "$1"
    if ! echo "$allegro_orig_sha256  $allegro_orig" | sha256sum -c --status; then
        echo "$allegro_orig_name does not have the expected SHA-256 $allegro_orig_sha256" >&2
        return 1
    fi
}
