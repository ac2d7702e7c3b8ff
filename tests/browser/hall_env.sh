# SPDX-License-Identifier: MIT
# Sourced by the browser tests that run a hall, with the build folder as its
# argument: sets BUILD_DIR, HERE (tests/browser), SRC (the source tree), QB
# (qbreplay) and a scratch folder WORK, removed at exit with every hall the
# test started; defines fail and checks for node, chromium and puppeteer-core.
BUILD_DIR="$(cd "$1" && pwd)"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SRC="$(cd "$HERE/../.." && pwd)"
QB="$BUILD_DIR/qbreplay"
WORK="$(mktemp -d)"
fail() {
    echo "FAIL: $*"
    exit 1
}
source "$SRC/tests/blackbox/lib/hall_server.sh"
trap 'stop_halls; rm -rf "$WORK"' EXIT
command -v node >/dev/null || fail "node is missing (scripts/deps.sh)"
command -v chromium >/dev/null || fail "chromium is missing (scripts/deps.sh)"
[ -d "$HERE/node_modules/puppeteer-core" ] || fail "puppeteer-core is missing (scripts/deps.sh)"
