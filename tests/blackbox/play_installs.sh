#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the README's two commands install, seen through recording stand-ins
# for apt-get, dpkg-query, sudo, npm, cmake and ctest on a PATH that holds
# nothing else but a few basic tools: a copy of scripts/ runs as a user who
# is not root, on a machine where no package is installed yet.
#
# The play command asks apt-get (through sudo) for the compiler, CMake,
# pkg-config and Allegro's development package and for none of the tests',
# benchmarks', hall's, packaging or browser packages (nor emscripten), runs
# no npm and neither the browser nor the Windows build, configures with the tests, benchmarks
# and hall switched off, builds only the game and starts it with -W0 and the
# player's arguments. Where every package is present it calls neither
# apt-get nor sudo. The test command still asks for all of it, runs npm ci
# for the browser test, configures every part on and builds the browser
# build and the Windows build (scripts/web.sh, scripts/windows.sh, stand-ins
# here) before ctest; with QB_WEB_TESTS=OFF it leaves the browser build out,
# with QB_WIN_TESTS=OFF the Windows build.
set -u
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() {
    echo "FAIL: $*"
    echo "--- calls"
    cat "$WORK/calls.txt" 2>/dev/null
    exit 1
}
SCRIPTS="$(cd "$(dirname "$0")/../../scripts" && pwd)"
TREE="$WORK/tree"
mkdir -p "$TREE/scripts" "$TREE/tests/browser" "$TREE/build/game" "$WORK/bin"
cp "$SCRIPTS/deps.sh" "$SCRIPTS/play.sh" "$SCRIPTS/test.sh" "$TREE/scripts/"
echo '{}' >"$TREE/tests/browser/package-lock.json"

# Each stand-in writes its name and arguments as one line of calls.txt.
stand_in() {
    printf '#!%s\nprintf "%%s\\n" "%s $*" >>"%s"\n%s\n' "$(command -v bash)" "$1" \
        "$WORK/calls.txt" "${2:-exit 0}" >"$WORK/bin/$1"
    chmod +x "$WORK/bin/$1"
}
stand_in apt-get 'printf "%s\n" "apt-get sees DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}" >>"'"$WORK/calls.txt"'"'
stand_in sudo 'exec "$@"'
stand_in npm
stand_in cmake
stand_in ctest
# The installed state comes from FAKE_INSTALLED: "all" or nothing.
stand_in dpkg-query '[ "${FAKE_INSTALLED:-}" = all ] && printf "install ok installed"; [ "${FAKE_INSTALLED:-}" = all ]'
# A player, not root: the scripts go through sudo.
stand_in id 'echo 1000'
stand_in quillowbrant
mv "$WORK/bin/quillowbrant" "$TREE/build/game/quillowbrant"
stand_in web.sh
mv "$WORK/bin/web.sh" "$TREE/scripts/web.sh"
stand_in windows.sh
mv "$WORK/bin/windows.sh" "$TREE/scripts/windows.sh"
for tool in bash dirname env grep nproc; do
    ln -s "$(command -v "$tool")" "$WORK/bin/$tool" || fail "no $tool on this machine"
done

# run INSTALLED SCRIPT ARGS...: runs a copied script with only the stand-ins on PATH.
run() {
    local installed="$1" script="$2"
    shift 2
    : >"$WORK/calls.txt"
    env -i PATH="$WORK/bin" HOME="$WORK" FAKE_INSTALLED="$installed" \
        "$WORK/bin/bash" "$TREE/scripts/$script" "$@" >"$WORK/out.txt" 2>&1 ||
        fail "$script $*: exit status $?: $(cat "$WORK/out.txt")"
}
called() { grep -q -- "$1" "$WORK/calls.txt"; }
# The words of the apt-get install line.
asked_for() { sed -n 's/^apt-get install -y -qq //p' "$WORK/calls.txt" | tr ' ' '\n'; }
not_for_play=(chromium postgresql lintian xvfb libgtest-dev libgmock-dev libbenchmark-dev
              libcpp-httplib-dev libpq-dev libsqlite3-dev nlohmann-json3-dev openmpt123 xmp
              nodejs npm dpkg-dev imagemagick emscripten)

run none play.sh my.log
called '^sudo apt-get update' || fail "play.sh did not update the package lists through sudo"
called '^sudo env DEBIAN_FRONTEND=noninteractive apt-get install' || fail "play.sh did not install through sudo"
called '^apt-get sees DEBIAN_FRONTEND=noninteractive' || fail "apt-get ran with questions allowed"
for p in g++ make cmake pkg-config liballegro4-dev; do
    asked_for | grep -qx -- "$p" || fail "play.sh does not install $p"
done
for p in "${not_for_play[@]}"; do
    asked_for | grep -qx -- "$p" && fail "play.sh installs $p"
done
called '^npm' && fail "play.sh runs npm"
called '^web.sh' && fail "play.sh builds the browser build"
called '^windows.sh' && fail "play.sh builds the Windows build"
called '^cmake -S .* -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF -DQB_BUILD_HALL=OFF' ||
    fail "play.sh does not configure the game alone"
called '^cmake --build .* --target quillowbrant$' || fail "play.sh builds more than the game"
called '^quillowbrant -W0 my.log$' || fail "the game was not started with -W0 and the player's argument"

run all play.sh -W2
called 'apt-get' && fail "play.sh calls apt-get where everything is installed"
called '^sudo' && fail "play.sh calls sudo where everything is installed"
called '^quillowbrant -W2$' || fail "a W option of the player's own is not kept alone"

run none test.sh
for p in liballegro4-dev "${not_for_play[@]}"; do
    # npm is on this PATH already: the stand-in; emscripten is web.sh's.
    [ "$p" = npm ] || [ "$p" = emscripten ] && continue
    asked_for | grep -qx -- "$p" || fail "test.sh does not install $p"
done
called '^npm ci --prefix '"$TREE"'/tests/browser' || fail "test.sh does not install the browser test's npm package"
called '^cmake -S .* -DQB_BUILD_TESTS=ON -DQB_BUILD_BENCH=ON -DQB_BUILD_HALL=ON' ||
    fail "test.sh does not configure every part"
called '^ctest' || fail "test.sh runs no tests"
called '^web.sh -DQB_WERROR=ON$' || fail "test.sh does not build the browser build"
[ "$(grep -n '^web.sh' "$WORK/calls.txt" | cut -d: -f1)" -lt \
  "$(grep -n '^ctest' "$WORK/calls.txt" | cut -d: -f1)" ] || fail "test.sh builds the browser build after ctest"
called '^windows.sh -DQB_WERROR=ON$' || fail "test.sh does not build the Windows build"
[ "$(grep -n '^windows.sh' "$WORK/calls.txt" | cut -d: -f1)" -lt \
  "$(grep -n '^ctest' "$WORK/calls.txt" | cut -d: -f1)" ] || fail "test.sh builds the Windows build after ctest"
: >"$WORK/calls.txt"
env -i PATH="$WORK/bin" HOME="$WORK" FAKE_INSTALLED=all QB_WEB_TESTS=OFF \
    "$WORK/bin/bash" "$TREE/scripts/test.sh" >"$WORK/out.txt" 2>&1 || fail "test.sh with QB_WEB_TESTS=OFF: $(cat "$WORK/out.txt")"
called '^web.sh' && fail "test.sh with QB_WEB_TESTS=OFF builds the browser build"
called -- '-DQB_WEB_TESTS=OFF' || fail "test.sh with QB_WEB_TESTS=OFF does not tell CMake"
called '^windows.sh' || fail "test.sh with QB_WEB_TESTS=OFF leaves the Windows build out too"
: >"$WORK/calls.txt"
env -i PATH="$WORK/bin" HOME="$WORK" FAKE_INSTALLED=all QB_WIN_TESTS=OFF \
    "$WORK/bin/bash" "$TREE/scripts/test.sh" >"$WORK/out.txt" 2>&1 || fail "test.sh with QB_WIN_TESTS=OFF: $(cat "$WORK/out.txt")"
called '^windows.sh' && fail "test.sh with QB_WIN_TESTS=OFF builds the Windows build"
called -- '-DQB_WIN_TESTS=OFF' || fail "test.sh with QB_WIN_TESTS=OFF does not tell CMake"
echo "PASS"
