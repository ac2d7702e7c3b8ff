#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# --help, --version and a wrong option for each program: exit status, the
# stream that carries the answer (the other one stays empty) and its first
# line. --version prints the project's version, the one the build's manual
# pages carry too. The game answers both before Allegro starts (no display
# here) and writes nothing: not beside itself, not in HOME, not in the
# folder it was started from; an unknown option means nothing to it, so it
# starts as usual and, without a display, stops at the timer. Every option
# that --help lists is in the manual page, and every option the manual page
# lists is in --help.
set -u
GAME_DIR="$(cd "$1" && pwd)"
BUILD_DIR="$(cd "$2" && pwd)"
SOURCE_DIR="$(cd "$(dirname "$0")/../.." && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $BUILD_DIR/CMakeCache.txt"
mkdir -p "$WORK/game" "$WORK/home" "$WORK/cwd" "$WORK/out"
cp "$GAME_DIR/quillowbrant" "$WORK/game/"
game="$WORK/game/quillowbrant"
programs=(quillowbrant qbreplay modrender)
grep -q '^QB_BUILD_HALL:BOOL=ON$' "$BUILD_DIR/CMakeCache.txt" && programs+=(qbhall)
path_of() { [ "$1" = quillowbrant ] && echo "$game" || echo "$BUILD_DIR/$1"; }

# program arguments | status | stream | first line (a bash pattern)
table="
quillowbrant --help        | 0   | out | usage: quillowbrant *
quillowbrant --version     | 0   | out | quillowbrant $version
quillowbrant x.log --help  | 0   | out | usage: quillowbrant *
quillowbrant --bogus       | 255 | out | 2 args 
qbreplay --help            | 0   | out | usage: qbreplay *
qbreplay --version         | 0   | out | qbreplay $version
qbreplay --bogus x.log     | 1   | err | qbreplay: unknown option --bogus
modrender --help           | 0   | out | usage: modrender *
modrender --version        | 0   | out | modrender $version
modrender --bogus          | 1   | err | usage: modrender *
qbhall --help              | 0   | out | usage: qbhall *
qbhall --version           | 0   | out | qbhall $version
qbhall --bogus             | 1   | err | qbhall: unknown option --bogus
"
listing() { (cd "$WORK" && find game home cwd | sort); }
before=$(listing)
checked=0
while IFS='|' read -r command status stream first; do
    [ -n "${command// /}" ] || continue
    read -r -a words <<<"$command"
    program="${words[0]}"
    [[ " ${programs[*]} " == *" $program "* ]] || continue
    status="${status// /}" stream="${stream// /}" first="${first# }"
    # Without a display or a home of the machine's, in a folder of its own.
    (cd "$WORK/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$WORK/home" \
        "$(path_of "$program")" "${words[@]:1}" >"$WORK/out/out" 2>"$WORK/out/err" </dev/null)
    got=$?
    other=$([ "$stream" = out ] && echo err || echo out)
    line=$(head -1 "$WORK/out/$stream")
    [ "$got" -eq "$status" ] || fail "$command: exit status $got, expected $status"
    [ -s "$WORK/out/$stream" ] || fail "$command: nothing on standard $stream"
    # The game's own failure at the timer may add a line of Allegro's on either stream.
    [ "$program" = quillowbrant ] && [ "$status" -ne 0 ] || [ ! -s "$WORK/out/$other" ] ||
        fail "$command: standard $other has: $(head -3 "$WORK/out/$other")"
    # shellcheck disable=SC2053 # the expected first line is a pattern
    [[ "$line" == $first ]] || fail "$command: first line '$line', expected '$first'"
    case "$command" in
    *--version) [ "$(wc -l <"$WORK/out/out")" -eq 1 ] || fail "$command: more than one line" ;;
    quillowbrant*--bogus)
        grep -qxF -- '--bogus: ' "$WORK/out/out" || fail "$command: the argument is not echoed as any other"
        ;;
    *--bogus) grep -q '^usage: ' "$WORK/out/out" && fail "$command: usage on standard output" ;;
    esac
    checked=$((checked + 1))
done <<<"$table"
[ "$checked" -ge 9 ] || fail "only $checked rows were checked"
after=$(listing)
[ "$after" = "$before" ] || fail "files appeared: $(diff <(echo "$before") <(echo "$after"))"

# The option words of a --help text: indented words that begin with a minus
# sign, up to the value (a lower-case letter after a one-letter option).
help_options() { sed -nE 's/^ +(--[a-z][a-z-]*|-[A-Z]+).*/\1/p' | sort -u; }
# Those of a manual page: the bold words that open an OPTIONS entry.
page_options() {
    sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$1" | sed 's/\\-/-/g' |
        sed -nE 's/^\.BI? (--[a-z][a-z-]*|-[A-Z]+).*/\1/p' | sort -u
}
for entry in quillowbrant:man/quillowbrant.6 qbreplay:man/qbreplay.6 modrender:man/modrender.1; do
    program="${entry%%:*}" page="$SOURCE_DIR/dist/${entry#*:}"
    help=$("$(path_of "$program")" --help | help_options)
    man=$(page_options "$page")
    [ -n "$help" ] && [ -n "$man" ] || fail "$program: no options read from --help or $page"
    [ "$help" = "$man" ] ||
        fail "$program: --help and its manual page list different options: $(diff <(echo "$help") <(echo "$man"))"
    built="$BUILD_DIR/dist/${entry#*:}.gz"
    if [ -f "$built" ]; then
        zcat "$built" | grep -q "^\.TH .*\"quillowbrant $version\"" ||
            fail "$built does not carry the version $version"
    fi
done
echo "PASS ($checked rows; version $version)"
