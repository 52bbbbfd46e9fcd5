#!/usr/bin/env bash
# The archive index's cost per recorded second (its rows, the first frame's
# time and every minute's loudness, on the index writer's worker) against the
# capture's own CPU per recorded second, in the same run: first peltavox-host
# recording at 44100 Hz, 16 bits, stereo through the capture control and
# arecord recording the same ALSA device, at the same time and alternating
# (bench/compare.sh, as capture_cpu.sh runs them); then index_cost_bench, 30
# one-minute logs indexed, given the two captures' CPU per recorded second (the
# steady middle of the alternating runs) to print the index's share of each.
#   bench/index_cost.sh [SECONDS] [PAIRS]      (30 s and 2 pairs by default)
#
# Builds what it runs in build/ (or $VELDORAN_BUILD_DIR). Records from the
# sound server named by PULSE_SERVER, or from a private one started for the run.
# Goal: the index under 5% of the capture's CPU per recorded second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
seconds=${1:-30} pairs=${2:-2}
[[ "$seconds" =~ ^[1-9][0-9]*$ && "$pairs" =~ ^[1-9][0-9]*$ ]] ||
    { echo "usage: bench/index_cost.sh [SECONDS] [PAIRS]" >&2; exit 2; }

source "$root/bench/compare.sh"
compare_build peltavox peltavox-host index_cost_bench
source "$root/bench/sound.sh"
compare_setup
source "$root/bench/capture_pair.sh"

echo
"$build/bench/index_cost_bench" "$work/index" "$(capture_ns_per_second ours)" "$(capture_ns_per_second peer)"
