#!/usr/bin/env bash
# Sets up, builds, registers the capture control and starts VELDORAN, and
# veldoran-web beside it (the archive in a browser, on 127.0.0.1:8740 unless
# [Web] Listen= says otherwise).
#   scripts/run.sh
# On a machine with no sound input it starts the project's private sound server
# (whose input is silent). On one with no display it runs the program
# offscreen with --record, so that it records at once, as a service would;
# Ctrl-C (or `veldoran-dde STOPRECORD`) stops it, and the log is finished.
# veldoran-web is stopped when the program ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}

source "$root/scripts/prepare-run.sh"

web_pid=
bus_pid=
bus_dir=
# Whatever ends the script (the program's end, Ctrl-C, a failure) stops what
# it started: veldoran-web, the session bus and the sound server it made.
finish() {
    if [[ -n "$web_pid" ]]; then
        kill -TERM "$web_pid" 2>/dev/null || true
        wait "$web_pid" 2>/dev/null || true
    fi
    [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null
    [[ -n "$bus_dir" ]] && rm -rf "$bus_dir"
    if [[ -n "${server_dir:-}" ]]; then
        "$root/scripts/sound-server.sh" stop "$server_dir" && rm -rf "$server_dir"
    fi
    return 0
}
trap finish EXIT

# veldoran-web, after the program has begun (its status is then on the bus),
# in the background. Ctrl-C reaches it too (it takes SIGINT as SIGTERM and
# ends with 0); finish() stops it when the program ends by itself.
start_web() {
    ( sleep 2; exec "$build/web/app/veldoran-web" ) &
    web_pid=$!
    echo "run: the archive in a browser: veldoran-web prints its address here (http://127.0.0.1:8740/ unless [Web] Listen= says otherwise)"
    echo "run: its access token, for the login page: $build/web/app/veldoran-web --show-token"
}

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run: starting $build/shell/app/veldoran"
    start_web
    "$build/shell/app/veldoran"
    exit
fi

# No display: nobody could press Start, nor answer a message box (offscreen,
# the program says on the system log what a box would have said).
export QT_QPA_PLATFORM=offscreen
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
    # The program takes its commands, and keeps to one copy, on the session bus.
    bus_dir=$(mktemp -d)
    bus_info=$(dbus-daemon --session --fork --nopidfile --address="unix:path=$bus_dir/bus" \
        --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=${bus_info%%$'\n'*}
    bus_pid=${bus_info##*$'\n'}
fi
config=${XDG_CONFIG_HOME:-$HOME/.config}/Veldoran
echo "run: no display here; recording offscreen with $build/shell/app/veldoran --record"
echo "run: the logs go to the log folder \"Veldoran Log Data\" of each selected drive (drive letters: $config/drives.ini; C: is $HOME on a first start)"
echo "run: stop with Ctrl-C, or from another shell with:"
echo "    ${bus_dir:+DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS' }$build/remote/client/veldoran-dde STOPRECORD"
start_web
# Ctrl-C reaches the program too: it closes as by its close box, finishing the log.
"$build/shell/app/veldoran" --record
