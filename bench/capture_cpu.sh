#!/usr/bin/env bash
# CPU time per recorded second at 44100 Hz, 16 bits, stereo, and peak memory:
# peltavox-host recording through the capture control (with the logger's
# buffer size) against arecord recording the same ALSA device ("default"),
# at the same time and alternating (see bench/compare.sh).
#   bench/capture_cpu.sh [SECONDS] [PAIRS]      (40 s and 3 pairs by default)
#
# Builds what it runs in build/ (or $VELDORAN_BUILD_DIR). Records from the
# sound server named by PULSE_SERVER, or from a private one started for the run.
# Target: peltavox-host at most 1.0 times arecord's CPU time both ways, and at
# most 1.5 times its peak memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
seconds=${1:-40} pairs=${2:-3}

source "$root/bench/compare.sh"
compare_build peltavox peltavox-host
command -v arecord >/dev/null || { echo "capture_cpu: arecord (alsa-utils) is not installed" >&2; exit 1; }

source "$root/bench/sound.sh"
compare_setup
"$build/capture/host/peltavox-host" --register "$build/capture/libpeltavox.so" >/dev/null

host() {
    run_measured "$1" "$build/capture/host/peltavox-host" set FileName="$work/$1.wav" set SamplesPerSec=44100 \
        set BitsPerSample=16 set Channels=2 set BufferSize=20000 call RecordStart wait "$seconds" \
        call RecordStop wait 0.2
}
plain() {
    run_measured "$1" arecord -q -D default -f S16_LE -r 44100 -c 2 -d "$seconds" "$work/$1.wav"
}
compare_both_ways host plain "$seconds" "$pairs" peltavox-host arecord recorded
