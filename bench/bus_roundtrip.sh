#!/usr/bin/env bash
# The command service's round trip on the session bus.
#   bench/bus_roundtrip.sh [COUNT]      (1000 requests of each kind by default)
#
# On a private session bus of its own (a dbus-daemon started here and stopped by
# its pid), with bus_roundtrip_bench serving the program's command object:
#   1. veldoran-dde started once per request, as a scheduler or script would,
#      sending a command that matches nothing;
#   2. gdbus started once per request, with the same Execute request;
#   3. gdbus started once per request, calling org.freedesktop.DBus.Peer.Ping on
#      the same server (answered by the bus library, not by the program);
#   4. gdbus started once per request, calling GetId on the bus itself;
#   5. one connection kept open: COUNT Execute calls, then COUNT GetId calls.
# Prints the wall-clock time of each, in total and per request.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
count=${1:-1000}
[[ "$count" =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/bus_roundtrip.sh [COUNT]" >&2; exit 2; }
for tool in dbus-daemon gdbus; do
    command -v "$tool" >/dev/null || { echo "bus_roundtrip.sh: $tool is not installed" >&2; exit 1; }
done

[[ -f "$build/CMakeCache.txt" ]] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target veldoran-dde bus_roundtrip_bench -j8 >/dev/null
client=$build/remote/client/veldoran-dde
bench=$build/bench/bus_roundtrip_bench

work=$(mktemp -d)
daemon_pid=
server_pid=
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [[ -n "$daemon_pid" ]] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 5 s for FILE to hold a line.
wait_for_line() {
    for _ in $(seq 100); do
        [[ -s "$1" ]] && return 0
        sleep 0.05
    done
    echo "bus_roundtrip.sh: $2" >&2
    exit 1
}

dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=1 \
    >"$work/address" 2>"$work/daemon.log" &
daemon_pid=$!
wait_for_line "$work/address" "dbus-daemon did not start: $(cat "$work/daemon.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/address")
export DBUS_SESSION_BUS_ADDRESS
unset DISPLAY DBUS_STARTER_ADDRESS

"$bench" serve >"$work/server.out" &
server_pid=$!
wait_for_line "$work/server.out" "the bench server did not start"

# Runs the command COUNT times, one process each; prints the time taken.
per_process() {
    local label=$1
    shift
    local start end
    start=$(date +%s%N)
    for ((i = 0; i < count; i++)); do
        "$@" >/dev/null || { echo "bus_roundtrip.sh: $label failed" >&2; exit 1; }
    done
    end=$(date +%s%N)
    awk -v l="$label" -v n="$count" -v ns=$((end - start)) \
        'BEGIN { printf "%-40s %8.1f ms, %7.3f ms each\n", l ",", ns / 1e6, ns / 1e6 / n }'
}

gdbus_call() {
    gdbus call --session "$@"
}

echo "$count requests of each kind, one process per request:"
per_process "veldoran-dde NOMATCH" "$client" NOMATCH
per_process "gdbus org.veldoran.Dde.Execute NOMATCH" gdbus_call --dest org.veldoran.VELDORAN \
    --object-path /VELDORAN --method org.veldoran.Dde.Execute NOMATCH
per_process "gdbus Peer.Ping on the same server" gdbus_call --dest org.veldoran.VELDORAN \
    --object-path /VELDORAN --method org.freedesktop.DBus.Peer.Ping
per_process "gdbus GetId on the bus" gdbus_call --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetId
echo
echo "the same requests over one connection kept open:"
"$bench" calls "$count" NOMATCH

kill "$server_pid"
wait "$server_pid" || true
server_pid=
# No request matched a command: the server carried out none.
tail -n 1 "$work/server.out"
