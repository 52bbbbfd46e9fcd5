#!/usr/bin/env bash
# CPU time per played second of a 44100 Hz, 16-bit stereo log, and peak memory:
# the player (player_bench: the program's player on platform/playback and
# library/FilePlayback) against aplay playing the same file to the same ALSA
# device ("default"), at the same time and alternating (see bench/compare.sh),
# with the start-up to the first audio written reported apart.
#   bench/playback_cpu.sh [SECONDS] [PAIRS]     (length of the log, 60 s, and 3 pairs by default)
#
# Builds what it runs in build/ (or $VELDORAN_BUILD_DIR). Plays to the sound
# server named by PULSE_SERVER, or to a private one started for the run.
# Target: the player at most 1.0 times aplay's CPU time both ways.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
seconds=${1:-60} pairs=${2:-3}

source "$root/bench/compare.sh"
compare_build player_bench
command -v aplay >/dev/null || { echo "playback_cpu: aplay (alsa-utils) is not installed" >&2; exit 1; }

source "$root/bench/sound.sh"
compare_setup

"$build/bench/player_bench" --write "$work/log.wav" "$seconds"

player() { run_measured "$1" "$build/bench/player_bench" "$work/log.wav"; }
plain() { run_measured "$1" aplay -q -D default "$work/log.wav"; }
compare_both_ways player plain "$seconds" "$pairs" player aplay played
