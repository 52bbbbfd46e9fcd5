#!/usr/bin/env bash
# Whole-process CPU time (user + sys) per played second of a 44100 Hz, 16-bit
# stereo log: the player (player_bench) against aplay playing the same file to
# the same ALSA device ("default") at the same time.
#   bench/playback_cpu.sh [SECONDS]      (length of the log; 60 by default)
#
# Builds player_bench in build/ (or $VELDORAN_BUILD_DIR). Plays to the sound
# server named by PULSE_SERVER, or to a private one started for the run.
# Target: the player at most 1.5 times aplay's CPU time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
seconds=${1:-60}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --target player_bench -j8 >/dev/null
command -v aplay >/dev/null || { echo "playback_cpu: aplay (alsa-utils) is not installed" >&2; exit 1; }

source "$root/bench/sound.sh"
mkdir -p "$work/home" "$work/runtime" && chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen

"$build/bench/player_bench" --write "$work/log.wav" "$seconds"

# CPU seconds (user + sys) of a command, from the shell's own accounting.
cpu_of() {
    bash -c '"$@" >/dev/null 2>&1; times' _ "$@" | tail -n 1 |
        awk '{ split($1, u, "m"); split($2, s, "m"); printf "%.3f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}
# Wall seconds of a command, and its CPU seconds, on one line.
timed() {
    local start end cpu
    start=$(date +%s.%N)
    cpu=$(cpu_of "$@")
    end=$(date +%s.%N)
    echo "$cpu $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')"
}

echo "playing $seconds s at 44100 Hz, 16 bits, stereo, with both players at once..."
timed "$build/bench/player_bench" "$work/log.wav" >"$work/player.cpu" &
timed aplay -q -D default "$work/log.wav" >"$work/aplay.cpu" &
wait
read -r player_cpu player_wall <"$work/player.cpu"
read -r aplay_cpu aplay_wall <"$work/aplay.cpu"
awk -v p="$player_cpu" -v pw="$player_wall" -v a="$aplay_cpu" -v aw="$aplay_wall" -v s="$seconds" 'BEGIN {
    printf "player: %.3f s CPU, %.2f ms per played second (%s s wall)\n", p, 1000 * p / s, pw
    printf "aplay:  %.3f s CPU, %.2f ms per played second (%s s wall)\n", a, 1000 * a / s, aw
    if (a > 0) printf "ratio:  %.2f (target: at most 1.5)\n", p / a
}'
