#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The GoogleTest programs of the portable parts (core, gfx, stage, actors,
# the module player), cross-built by scripts/windows.sh into
# build-win/tests/, pass under Wine as they pass on Linux.
#   gtests.sh BUILD_WIN BUILD
set -u
WIN="$(cd "$1" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../blackbox/lib/xvfb_session.sh"
source "$HERE/lib/wine_env.sh"
make_prefix
cd "$WORK" || fail "no scratch folder"
ran=0
for program in core gfx stage actors modplayer; do
    exe="$WIN/tests/test_$program.exe"
    [ -f "$exe" ] || fail "no $exe: build-win's gtests target makes it"
    wine_run "$exe" --gtest_brief=1 >"$WORK/$program.txt" 2>&1 ||
        fail "test_$program.exe: $(tr -d '\r' <"$WORK/$program.txt" | grep -E 'Failure|FAILED' | head -10)"
    ran=$((ran + $(tr -d '\r' <"$WORK/$program.txt" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p')))
done
echo "PASS ($ran tests)"
