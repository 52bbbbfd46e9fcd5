#!/usr/bin/env bash
# The program's idle CPU over a while (60 s by default), once with a joystick
# attached (a FIFO standing in for /dev/input/js0, its writer open and quiet)
# and once with none, both copies at the same time; each must be
# indistinguishable from zero.
#   bench/idle_cpu.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
seconds=${1:-60}
program="$build/shell/app/veldoran"
source "$root/bench/sound.sh"
pids=()
bench_stop_own() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
export QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$work/data"
"$build/capture/host/peltavox-host" --register "$build/capture/libpeltavox.so" >/dev/null

# CPU clock ticks (user + system) a process has used so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

start_copy() { # NAME JOYSTICK_DIR
    local home="$work/$1"
    mkdir -p "$home/config/Veldoran" "$home/run" "$home/c"
    chmod 700 "$home/run"
    printf 'C=%s\nC.Type=3\n' "$home/c" >"$home/config/Veldoran/drives.ini"
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" VELDORAN_JOYSTICK_DIR="$2" \
        "$program" >/dev/null 2>&1 &
    pids+=($!)
}

mkdir -p "$work/js" "$work/nojs"
mkfifo "$work/js/js0"
exec 3<>"$work/js/js0" # the joystick's writer end: attached, no button pressed
start_copy with-joystick "$work/js"
start_copy without "$work/nojs"
sleep 5 # past the start-up and the splash
before=("$(ticks "${pids[0]}")" "$(ticks "${pids[1]}")")
sleep "$seconds"
after=("$(ticks "${pids[0]}")" "$(ticks "${pids[1]}")")
hz=$(getconf CLK_TCK)
for i in 0 1; do
    name=$([[ $i == 0 ]] && echo "with a joystick" || echo "without one   ")
    awk -v a="${after[$i]}" -v b="${before[$i]}" -v hz="$hz" -v s="$seconds" -v n="$name" 'BEGIN {
        cpu = (a - b) / hz
        printf "idle %s: %.2f s CPU over %d s (%.3f%% of one core)\n", n, cpu, s, 100 * cpu / s
    }'
done
