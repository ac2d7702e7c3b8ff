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
#
# Where the play command cannot succeed it stops early and says why: with no
# display (DISPLAY and WAYLAND_DISPLAY unset) before it installs or builds
# anything; as a user who is not root on a machine without sudo, with the
# apt-get line root has to run, before it builds. With no sound device it
# says that the game will stop for want of one, and starts it all the same.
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

# The same tools without sudo.
mkdir "$WORK/bin-nosudo"
for tool in "$WORK"/bin/*; do
    [ "${tool##*/}" = sudo ] || ln -s "$tool" "$WORK/bin-nosudo/"
done

# attempt INSTALLED SCRIPT ARGS...: runs a copied script with only the
# stand-ins on PATH (BIN, else all of them) and a display, unless SESSION
# gives the environment's display variables instead; the exit status is the
# script's.
attempt() {
    local installed="$1" script="$2"
    shift 2
    : >"$WORK/calls.txt"
    # shellcheck disable=SC2086 # SESSION is a list of variables
    env -i PATH="${BIN:-$WORK/bin}" HOME="$WORK" FAKE_INSTALLED="$installed" ${SESSION-DISPLAY=:0} \
        "$WORK/bin/bash" "$TREE/scripts/$script" "$@" >"$WORK/out.txt" 2>&1
}
# run INSTALLED SCRIPT ARGS...: the same, which must succeed.
run() { attempt "$@" || fail "$* : exit status $?: $(cat "$WORK/out.txt")"; }
called() { grep -q -- "$1" "$WORK/calls.txt"; }
# The words of the apt-get install line.
asked_for() { sed -n 's/^apt-get install -y -qq //p' "$WORK/calls.txt" | tr ' ' '\n'; }
not_for_play=(chromium postgresql lintian xvfb libgtest-dev libgmock-dev libbenchmark-dev
              libcpp-httplib-dev libpq-dev libsqlite3-dev nlohmann-json3-dev openmpt123 xmp
              nodejs npm dpkg-dev imagemagick emscripten clang-14 libclang-rt-14-dev)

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

# No display: nothing is asked of any tool, not even which packages are there.
for session in "" "DISPLAY= WAYLAND_DISPLAY="; do
    SESSION="$session" attempt none play.sh && fail "play.sh without a display ($session) succeeded"
    [ -s "$WORK/calls.txt" ] && fail "play.sh without a display ($session) went on"
    grep -q "no display: neither DISPLAY nor WAYLAND_DISPLAY is set" "$WORK/out.txt" ||
        fail "play.sh without a display does not say so: $(cat "$WORK/out.txt")"
done
# Either of the two is a display.
SESSION="WAYLAND_DISPLAY=wayland-0" run all play.sh
called '^quillowbrant' || fail "play.sh with WAYLAND_DISPLAY alone did not start the game"

# Not root and no sudo: the line root runs, and nothing built or started.
BIN="$WORK/bin-nosudo" attempt none play.sh && fail "play.sh without sudo succeeded"
grep -qx '    apt-get update && apt-get install -y g++ make cmake pkg-config liballegro4-dev zlib1g-dev' \
    "$WORK/out.txt" || fail "play.sh without sudo does not give root's apt-get line: $(cat "$WORK/out.txt")"
grep -q 'as root' "$WORK/out.txt" || fail "play.sh without sudo does not say who runs the line"
called '^apt-get' && fail "play.sh without sudo called apt-get"
called '^cmake' && fail "play.sh without sudo built"
called '^quillowbrant' && fail "play.sh without sudo started the game"
# With everything installed sudo is not needed at all.
BIN="$WORK/bin-nosudo" run all play.sh
called '^quillowbrant' || fail "play.sh without sudo did not start an installed game"

# The sound device: an ALSA configuration of the user's own names one; without
# it (and where this machine has no device of its own) play.sh warns and
# starts the game all the same.
printf 'pcm.!default { type null }\n' >"$WORK/.asoundrc"
run all play.sh
grep -q 'sound' "$WORK/out.txt" && fail "play.sh warns with a sound device: $(cat "$WORK/out.txt")"
rm "$WORK/.asoundrc"
if compgen -G '/dev/snd/pcmC*p' >/dev/null || [ -e /dev/dsp ] || [ -e /etc/asound.conf ] ||
    [ -e /run/user/1000 ]; then
    echo "this machine has a sound device of its own: the warning without one is not checked"
else
    run all play.sh
    grep -qx 'play.sh: The game needs one: it will stop at start-up, saying that install_sound failed.' \
        "$WORK/out.txt" || fail "play.sh does not say what the game does without a sound device: $(cat "$WORK/out.txt")"
    called '^quillowbrant' || fail "play.sh without a sound device did not start the game"
fi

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
