#!/usr/bin/env bash
# The alarms' extra work per recorded second against the capture's own CPU per
# recorded second, in the same run: first peltavox-host recording at 44100 Hz,
# 16 bits, stereo through the capture control and arecord recording the same
# ALSA device, at the same time and alternating (bench/compare.sh, as
# capture_cpu.sh runs them); then alarm_checks_bench, the readings of a day
# judged by alarms::AlarmRules and InputLevel's second silence level, given the
# two captures' CPU per recorded second (the steady middle of the alternating
# runs) to print the alarms' share of each.
#   bench/alarm_cost.sh [SECONDS] [PAIRS]      (30 s and 2 pairs by default)
#
# Builds what it runs in build/ (or $VELDORAN_BUILD_DIR). Records from the
# sound server named by PULSE_SERVER, or from a private one started for the run.
# Goal: the alarms' extra under 1% of the capture's CPU per recorded second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
seconds=${1:-30} pairs=${2:-2}
[[ "$seconds" =~ ^[1-9][0-9]*$ && "$pairs" =~ ^[1-9][0-9]*$ ]] ||
    { echo "usage: bench/alarm_cost.sh [SECONDS] [PAIRS]" >&2; exit 2; }

source "$root/bench/compare.sh"
compare_build peltavox peltavox-host alarm_checks_bench
source "$root/bench/sound.sh"
compare_setup
source "$root/bench/capture_pair.sh"

echo
"$build/bench/alarm_checks_bench" "$(capture_ns_per_second ours)" "$(capture_ns_per_second peer)"
