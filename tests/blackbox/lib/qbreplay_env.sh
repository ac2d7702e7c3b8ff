# SPDX-License-Identifier: MIT
# Shared by the black-box scripts of qbreplay: QB is the built program, DATA
# the committed games (tests/tools/replay), WORK a temporary folder removed
# on exit, and fail prints its reason and ends the script with status 1.
#
#   source lib/qbreplay_env.sh "$2"     # the build folder, ctest's second argument

set -u
QB="$(cd "$1" && pwd)/qbreplay"
DATA="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/replay" && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
