#!/usr/bin/env bash
# Sets up, builds and runs every test with ctest, headless, against a private
# sound server that this script starts and stops (by its pid).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

source "$root/scripts/test-environment.sh"

# $VELDORAN_JOBS tests at once (and as many compilers in each build); by
# default one per core, at most 8.
jobs=$(nproc 2>/dev/null || echo 2)
jobs=${VELDORAN_JOBS:-$(( jobs < 8 ? jobs : 8 ))}
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$jobs"

# Then the suite built with the address and undefined-behaviour sanitizers, and
# the capture tests with the thread sanitizer, each in a tree of its own.
# VELDORAN_SANITIZERS=0 leaves them out of a quick run; CI runs them.
if [[ ${VELDORAN_SANITIZERS:-1} != 0 ]]; then
    "$root/scripts/test-sanitizers.sh"
fi

# Fuzz stage: every reader of outside bytes for about 20 s each under libFuzzer
# with the address and undefined-behaviour sanitizers (its own clang build).
"$root/scripts/fuzz.sh" 20
