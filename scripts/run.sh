#!/usr/bin/env bash
# Sets up, builds, registers the capture control and starts VELDORAN.
#   scripts/run.sh
# On a machine with no sound input it starts the project's private sound server
# (whose input is silent); on one with no display it records 10 s through the
# capture control instead (scripts/record-demo.sh), since nobody could press
# Start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run: no display here; recording 10 s through the capture control instead of starting the window"
    exec "$root/scripts/record-demo.sh" "$@"
fi

source "$root/scripts/prepare-run.sh"

echo "run: starting $build/shell/app/veldoran"
"$build/shell/app/veldoran"
