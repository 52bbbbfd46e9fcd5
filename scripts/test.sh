#!/usr/bin/env bash
# Sets up, builds and runs every test with ctest, headless, against a private
# sound server that this script starts and stops (by its pid).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

work=$(mktemp -d)
cleanup() {
    "$root/scripts/sound-server.sh" stop "$work/sound" || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/sound"
eval "$("$root/scripts/sound-server.sh" start "$work/sound")"

# Tests never see the developer's own desktop, audio or settings.
export QT_QPA_PLATFORM=offscreen
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$(( jobs < 8 ? jobs : 8 ))"

# Fuzz stage: every reader of outside bytes for about 20 s each under libFuzzer
# with the address and undefined-behaviour sanitizers (its own clang build).
"$root/scripts/fuzz.sh" 20
