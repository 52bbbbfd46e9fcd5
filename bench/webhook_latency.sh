#!/usr/bin/env bash
# The time from an alarm change to its webhook's arrival at a local receiver:
# alarms::WebhookSender against a plain curl POST of the same JSON to the same
# receiver, in the same run, changes apart and at once, and after the receiver
# was down (webhook_latency_bench).
#   bench/webhook_latency.sh [COUNT] [DOWN_SECONDS]      (20 changes, 3 s down)
#
# Builds what it runs in build/ (or $VELDORAN_BUILD_DIR). Goal: under 1 s from
# the change to its arrival while the receiver is up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
command -v curl >/dev/null || { echo "webhook_latency: curl is not installed" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --target webhook_latency_bench -j8 >/dev/null
"$build/bench/webhook_latency_bench" "$@"
