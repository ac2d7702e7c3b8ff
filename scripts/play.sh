#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and running the game needs, if it is missing (no
# test, benchmark, hall or packaging tools), builds the game and its data,
# and starts it. Arguments are passed to the game (see the README for its
# options); unless they hold a W option, the window is scaled to fit the
# desktop (-W0).
#
# Where the game cannot open its window (no DISPLAY nor WAYLAND_DISPLAY) it
# says so and stops before installing or building anything; where no sound
# device is seen it says what the game will do and goes on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "play.sh: no display: neither DISPLAY nor WAYLAND_DISPLAY is set, and the game" >&2
    echo "play.sh: needs a window. Run this command in a terminal of a desktop session." >&2
    echo "play.sh: Nothing was installed or built." >&2
    exit 1
fi
bash "$root/scripts/deps.sh" --play
# The game alone: the parts that need more libraries are switched off (the
# test command switches them on again in the same build folder).
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF -DQB_BUILD_HALL=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target quillowbrant
scale=(-W0)
for arg in "$@"; do
    case "$arg" in -[Ww]*) scale=() ;; esac
done
# Allegro reaches the sound card through ALSA or OSS: a playback device of
# the kernel's, a sound server's socket or an ALSA configuration of the
# machine's or the user's own (which may name any device) can each carry it.
sound_seen() {
    local runtime="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}"
    compgen -G '/dev/snd/pcmC*p' >/dev/null || [ -e /dev/dsp ] || [ -n "${PULSE_SERVER:-}" ] ||
        [ -S "$runtime/pulse/native" ] || [ -S "$runtime/pipewire-0" ] ||
        [ -e /etc/asound.conf ] || [ -e "${HOME:-/nonexistent}/.asoundrc" ]
}
if ! sound_seen; then
    echo "play.sh: no sound device was found (no ALSA playback device, no sound server)." >&2
    echo "play.sh: The game needs one: it will stop at start-up, saying that install_sound failed." >&2
fi
exec "$root/build/game/quillowbrant" ${scale[@]+"${scale[@]}"} "$@"
