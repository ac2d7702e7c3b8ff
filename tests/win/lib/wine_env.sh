# SPDX-License-Identifier: MIT
# Shared by the Windows build's tests (tests/win): Wine in a prefix of the
# test's own inside WORK, quiet, with its server ended when the script ends,
# so that nothing lingers. Source it after tests/blackbox/lib/xvfb_session.sh
# (WORK, cleanup, fail); the prefix is made on the first wine call.
#
#   WIN    the Windows build's folder (build-win), the script's first argument
#   wine_run PROGRAM.exe ARGS...   runs a program and waits for it

export WINEPREFIX="$WORK/wine"
export WINEDEBUG=-all
# No Mono or Gecko: a new prefix would offer to download them.
export WINEDLLOVERRIDES="mscoree=;mshtml="
export WINEARCH=win64

wine_cleanup() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    cleanup
}
trap wine_cleanup EXIT

wine_run() {
    wine "$@"
}

# Makes the prefix once, before a test times anything.
make_prefix() {
    wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the prefix $WINEPREFIX"
    wineserver -w
}

# The Windows form of a path in WORK (drive Z: is the Unix root).
win_path() {
    winepath -w "$1" 2>/dev/null
}
