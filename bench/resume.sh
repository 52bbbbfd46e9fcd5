#!/usr/bin/env bash
# Recording that resumes by itself: how soon the program records again once
# room comes back, and what its tries cost while it cannot record; arecord in
# the same situations.
#   bench/resume.sh [RUNS] [SECONDS]      (5 runs, 30 s by default)
#
# 1. Room back: on a small real file system (an 11 MiB tmpfs in a private mount
#    namespace, made anew for each run) the program records 44100/16/2 with
#    Reserve 10 and AutoDelete off; another process fills the drive (fallocate,
#    all but 256 KiB), so that the log rolls over to keep its reserve and the
#    next one finds no room. Two seconds after the outage's line is in the debug
#    file the filler is deleted, and the time is taken until a new log is there
#    and until its first audio has reached it (its file past the header). RUNS
#    times.
# 2. CPU (user + system, from /proc/PID/stat) of one copy of the program over
#    SECONDS while it retries with no sound server (the server's socket not
#    there yet), then over SECONDS while it records (8000/8/1, the default) once
#    the server has come up and the recording has resumed.
# 3. arecord in both situations, recording from the same device into a file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
runs=${1:-5}
seconds=${2:-30}
program=$build/shell/app/veldoran
[[ "$runs" == --room-inside || ( "$runs" =~ ^[1-9][0-9]*$ && "$seconds" =~ ^[1-9][0-9]*$ ) ]] ||
    { echo "usage: bench/resume.sh [RUNS] [SECONDS]" >&2; exit 2; }

now_ms() { date +%s%3N; }
# CPU clock ticks (user + system) a process has used so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The log being recorded in a log folder (YYMMDDHHNNSS .wav), if any.
recording_log() { ls "$1" 2>/dev/null | grep -E '^[0-9]{12} \.wav$' | head -n 1 || true; }
# Waits up to $2 s for the command in the rest of the arguments to succeed.
wait_for() {
    local limit=$(( $(now_ms) + $1 * 1000 ))
    shift
    until "$@"; do
        (( $(now_ms) < limit )) || return 1
        sleep 0.01
    done
}
has_line() { grep -qF -- "$2" "$1" 2>/dev/null; }
has_log() { [[ -n "$(recording_log "$1")" ]]; }
has_audio() {
    local name
    name=$(recording_log "$1")
    [[ -n "$name" ]] && (( $(stat -c %s "$1/$name") > 44 ))
}

# A home of the program's own under $1 with C: at $2 and the settings in $3.
make_home() {
    mkdir -p "$1/config/Veldoran" "$1/run" "$2"
    chmod 700 "$1/run"
    printf 'C=%s\nC.Type=3\n' "$2" >"$1/config/Veldoran/drives.ini"
    printf '%b' "$3" >"$1/config/Veldoran/Veldoran.ini"
}
# Starts the program with --record in the home $1 (and the sound server $2, if
# given); its pid in $started.
start_program() {
    HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_RUNTIME_DIR="$1/run" VELDORAN_DEBUG_FILE="$1/debug.log" \
        PULSE_SERVER="${2:-$PULSE_SERVER}" "$program" --record >"$1/out.txt" 2>&1 &
    started=$!
}

# Part 1, inside the private mount namespace (the script runs itself there).
if [[ "${1:-}" == --room-inside ]]; then
    runs=$2
    work=$3
    drive=$work/drive
    mkdir -p "$drive"
    printf 'run  new log  first audio   (ms after the filler was deleted)\n'
    for ((i = 1; i <= runs; i++)); do
        mount -t tmpfs -o size=11m tmpfs "$drive"
        home=$work/room$i
        make_home "$home" "$drive" \
            '[RecordProperties]\nSamples=3\nBits=1\nChannels=1\n[Limits]\nReserve=10\nMaxTime=60\nAutoDelete=0\n'
        start_program "$home"
        pid=$started
        logs="$drive/Veldoran Log Data"
        wait_for 15 has_log "$logs" || { echo "run $i: no log was started" >&2; exit 1; }
        free=$(( $(stat -f -c '%a * %S' "$drive") ))
        fallocate -l $((free - 262144)) "$drive/filler"
        wait_for 30 has_line "$home/debug.log" "Recording stopped:" ||
            { echo "run $i: no outage: $(cat "$home/debug.log")" >&2; exit 1; }
        sleep 2
        start=$(now_ms)
        rm "$drive/filler"
        wait_for 15 has_log "$logs" || { echo "run $i: recording did not resume" >&2; exit 1; }
        appeared=$(now_ms)
        wait_for 5 has_audio "$logs" || { echo "run $i: the new log holds no audio" >&2; exit 1; }
        audio=$(now_ms)
        printf '%3d  %7d  %11d\n' "$i" $((appeared - start)) $((audio - start))
        kill "$pid"
        wait "$pid" || true
        umount "$drive"
    done

    echo
    echo "arecord (44100/16/2) on the same drive, filled the same way:"
    mount -t tmpfs -o size=11m tmpfs "$drive"
    arecord -q -D default -f S16_LE -r 44100 -c 2 "$drive/a.wav" 2>"$work/arecord-full.txt" &
    recorder=$!
    sleep 1
    free=$(( $(stat -f -c '%a * %S' "$drive") ))
    fallocate -l $((free - 262144)) "$drive/filler"
    sleep 5
    rm "$drive/filler"
    sleep 5
    if kill -0 "$recorder" 2>/dev/null; then
        before=$(stat -c %s "$drive/a.wav")
        sleep 2
        echo "  still running; its file grew by $(( $(stat -c %s "$drive/a.wav") - before )) bytes in 2 s after the room came back"
        kill -INT "$recorder"
        wait "$recorder" || true
    else
        status=0
        wait "$recorder" || status=$?
        echo "  ended with status $status when the drive filled: $(tail -n 1 "$work/arecord-full.txt")"
    fi
    umount "$drive"
    exit 0
fi

"$root/scripts/build.sh" >/dev/null
source "$root/bench/sound.sh"
pids=()
bench_stop_own() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [[ -d "$work/late" ]] && "$root/scripts/sound-server.sh" stop "$work/late" >/dev/null 2>&1 || true
}
export QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$work/data"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
"$build/capture/host/peltavox-host" --register "$build/capture/libpeltavox.so" >/dev/null

echo "1. From room coming back to a recording, $runs runs (11 MiB tmpfs, 44100/16/2, Reserve 10, AutoDelete off):"
unshare -rm bash "$0" --room-inside "$runs" "$work"

echo
echo "2. CPU while retrying and while recording, one copy, $seconds s each:"
hz=$(getconf CLK_TCK)
late=$work/late
mkdir -p "$late"
cpu_line() { # LABEL BEFORE AFTER
    awk -v l="$1" -v b="$2" -v a="$3" -v hz="$hz" -v s="$seconds" \
        'BEGIN { cpu = (a - b) / hz; printf "  %-34s %.2f s CPU over %d s (%.3f%% of one core)\n", l, cpu, s, 100 * cpu / s }'
}
home=$work/cpu
make_home "$home" "$home/c" ''
start_program "$home" "unix:$late/native"
pid=$started
pids+=("$pid")
wait_for 15 has_line "$home/debug.log" "Recording stopped:" || { echo "no outage: $(cat "$home/debug.log")" >&2; exit 1; }
before=$(ticks "$pid")
sleep "$seconds"
after=$(ticks "$pid")
cpu_line "retrying, no sound server:" "$before" "$after"
eval "$("$root/scripts/sound-server.sh" start "$late")" >/dev/null
wait_for 15 has_audio "$home/c/Veldoran Log Data" || { echo "the recording did not resume" >&2; exit 1; }
before=$(ticks "$pid")
sleep "$seconds"
after=$(ticks "$pid")
cpu_line "recording (8000/8/1):" "$before" "$after"
grep -E 'Recording (stopped|resumed)' "$home/debug.log" | sed 's/^/  debug: /'
"$root/scripts/sound-server.sh" stop "$late"

echo
echo "3. arecord (8000/8/1) started with no sound server:"
mkdir -p "$work/arecord"
start=$(now_ms)
status=0
PULSE_SERVER="unix:$late/native" timeout 20 arecord -q -D default -f U8 -r 8000 -c 1 "$work/arecord/a.wav" \
    2>"$work/arecord.txt" || status=$?
echo "  ended after $(( $(now_ms) - start )) ms with status $status: $(tail -n 1 "$work/arecord.txt")"
echo "  it is not there to record when the server comes up; nothing resumes it."
