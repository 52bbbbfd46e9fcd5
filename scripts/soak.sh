#!/usr/bin/env bash
# A year of one-minute logs as a ring buffer (tests/soak/RingBufferSoakTest):
#
#   scripts/soak.sh [ROLLOVERS [REBUILD_EVERY]]    defaults: 525600, 1000
#
# Builds, then runs the soak test alone in a private user and mount namespace
# with its 64 MiB tmpfs (the drives are two 32 MiB tmpfs inside it), headless
# and with a private home, and prints its figures: rollovers a second, and the
# memory and descriptors after the first hundred rollovers and at the end. The
# list is compared with a rebuild from the disk every REBUILD_EVERY rollovers;
# the other checks run after every one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
rollovers=${1:-525600}
rebuild=${2:-1000}

"$root/scripts/build.sh" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/runtime" "$work/drive" && chmod 700 "$work/runtime"
export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime"
unset DISPLAY WAYLAND_DISPLAY
export VELDORAN_SOAK_ROLLOVERS=$rollovers VELDORAN_SOAK_REBUILD=$rebuild VELDORAN_SOAK_PROGRESS=10000
export VELDORAN_SOAK_TMPFS="$work/drive"

# The values go to the shell as arguments, never into the script's text.
unshare -rm sh -c 'mount -t tmpfs -o size=64m tmpfs "$1" || exit 77; exec "$2" --gtest_filter="Soak.*"' \
    sh "$work/drive" "$build/tests/soak/soak_tests"
