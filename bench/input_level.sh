#!/usr/bin/env bash
# The status's input level per recorded second at 44100/16/2 (input_level_bench:
# InputLevel in memory, a plain loop over the same bytes, LogTail + InputLevel
# from a log file), against sox -n stat finding the same audio's maximum
# amplitude in the same run (its whole process's CPU time, per second of audio).
#   bench/input_level.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}

"$root/scripts/build.sh" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/input_level_bench" "$work"
# CPU seconds (user + sys) of sox, from the shell's own accounting; the raw file
# is in the page cache, as the log's new bytes are.
sox_cpu=$(bash -c 'sox -t raw -r 44100 -c 2 -b 16 -e signed-integer "$1" -n stat >/dev/null 2>&1; times' _ \
    "$work/level.raw" | tail -n 1 |
    awk '{ split($1, u, "m"); split($2, s, "m"); printf "%.4f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }')
awk -v c="$sox_cpu" 'BEGIN { printf "  sox -n stat over the same 60 s:            %9.0f ns per recorded second (CPU)\n", c * 1e9 / 60 }'
