#!/usr/bin/env bash
# The sound input coming back by itself: peltavox-host records 44100/16/2
# (the logger's buffer size) from a sound server of the run's own, which is
# stopped and started again twice while it records, and arecord -D default
# records the same device at the same time.
#   bench/reopen.sh [SECONDS]      (how long the server stays away the first time; 10 by default)
#
# Prints, for each outage (the long one, then one of 3 s): the time from the
# server's return to the "back" warning and to the first audio after it in the
# file; the frames the warning says were lost; and the process CPU (user +
# sys, all threads) per second while recording and while reopening keeps
# failing. Then what arecord did. Targets: audio in the file under 1.5 s after
# the return; no more CPU while retrying than while recording.
#
# Builds what it runs in build/ (or $VELDORAN_BUILD_DIR). Always starts its own
# server (a run must stop it), whatever PULSE_SERVER names.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
away=${1:-10}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --target peltavox peltavox-host -j8 >/dev/null
command -v arecord >/dev/null || { echo "reopen: arecord (alsa-utils) is not installed" >&2; exit 1; }

work=$(mktemp -d)
sound=$work/sound
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    "$root/scripts/sound-server.sh" stop "$sound" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
server() { "$root/scripts/sound-server.sh" "$1" "$sound" >/dev/null; }

mkdir -p "$work/home" "$work/runtime" "$work/data" && chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen
export PULSE_SERVER="unix:$sound/native" ALSA_CONFIG_PATH="$work/asound.conf"
# The server's null source: bounded to 20 ms, it delivers from the moment it is opened.
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$ALSA_CONFIG_PATH"
server start
"$build/capture/host/peltavox-host" --register "$build/capture/libpeltavox.so" >/dev/null

now() { date +%s.%N; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
hz=$(getconf CLK_TCK)
cpu_per_second() { # TICKS_BEFORE TICKS_AFTER SECONDS
    awk -v a="$2" -v b="$1" -v hz="$hz" -v s="$3" 'BEGIN { printf "%.4f", (a - b) / hz / s }'
}

log=$work/log.wav debug=$work/debug.txt
total=$((away + 40))
VELDORAN_DEBUG_FILE=$debug "$build/capture/host/peltavox-host" set FileName="$log" set SamplesPerSec=44100 \
    set BitsPerSample=16 set Channels=2 set BufferSize=20000 call RecordStart wait "$total" \
    call RecordStop wait 0.2 >"$work/host.out" 2>"$work/host.err" &
host=$!
pids+=("$host")
arecord -D default -f S16_LE -r 44100 -c 2 -d "$total" "$work/arecord.wav" >"$work/arecord.out" 2>&1 &
plain=$!
pids+=("$plain")

# One outage of SECONDS: CPU measured over its middle; prints the figures.
outage() { # SECONDS NAME
    local lines_before size_before stopped returned back="" grown="" t ticks_a ticks_b
    lines_before=$(grep -c 'is back after' "$debug" 2>/dev/null || true)
    server stop
    stopped=$(now)
    if (( $1 >= 4 )); then
        sleep 1
        ticks_a=$(ticks "$host")
        sleep $(($1 - 2))
        ticks_b=$(ticks "$host")
        retrying_cpu=$(cpu_per_second "$ticks_a" "$ticks_b" $(($1 - 2)))
        sleep 1
    else
        sleep "$1"
    fi
    server start
    returned=$(now)
    size_before=$(size "$log")
    for _ in $(seq 1 1500); do
        t=$(now)
        [[ -z "$back" ]] && (( $(grep -c 'is back after' "$debug" || true) > lines_before )) && back=$t
        [[ -z "$grown" ]] && (( $(size "$log") > size_before )) && grown=$t
        [[ -n "$back" && -n "$grown" ]] && break
        sleep 0.01
    done
    awk -v r="$returned" -v b="${back:-0}" -v g="${grown:-0}" -v s="$stopped" -v n="$2" 'BEGIN {
        printf "%s (server away %.1f s): back line %.2f s after its return, audio in the file %.2f s after it\n",
            n, r - s, b ? b - r : -1, g ? g - r : -1
    }'
    grep 'is back after' "$debug" | tail -n 1 | sed 's/^/    /'
}

sleep 3
ticks_a=$(ticks "$host")
sleep 10
ticks_b=$(ticks "$host")
recording_cpu=$(cpu_per_second "$ticks_a" "$ticks_b" 10)
retrying_cpu=
outage "$away" "long outage"
sleep 3
outage 3 "3 s outage"
echo "peltavox-host CPU: $recording_cpu s per second recording, $retrying_cpu s per second while reopening fails"
echo "    warnings: $(grep -c 'Audio lost in' "$debug" || true) ($(grep -c 'still down' "$debug" || true) reminders)"

if kill -0 "$plain" 2>/dev/null; then
    echo "arecord: still running"
else
    wait "$plain" && status=0 || status=$?
    echo "arecord: ended with status $status at the first outage, $(size "$work/arecord.wav") bytes, and did not come back:"
    sed 's/^/    /' "$work/arecord.out"
fi
wait "$host" || true
echo "peltavox-host: $(size "$log") bytes in its log"
