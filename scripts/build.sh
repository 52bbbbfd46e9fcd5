#!/usr/bin/env bash
# Configures and builds the project into build/ (or $VELDORAN_BUILD_DIR), with
# $VELDORAN_JOBS compilers at once (default: one per core). Only the targets
# named in $VELDORAN_BUILD_TARGETS (blank-separated) when it is set, else all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
jobs=${VELDORAN_JOBS:-$(nproc 2>/dev/null || echo 2)}
targets=()
for target in ${VELDORAN_BUILD_TARGETS:-}; do
    targets+=(--target "$target")
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build" -j"$jobs" "${targets[@]}"
