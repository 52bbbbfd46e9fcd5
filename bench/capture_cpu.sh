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
source "$root/bench/sound.sh"
compare_setup
source "$root/bench/capture_pair.sh"
