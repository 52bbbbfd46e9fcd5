#!/usr/bin/env bash
# Many listeners of the web archive at once: its CPU and peak memory.
#   bench/web_listeners.sh [LISTENERS]      (50 by default)
#
# On an index of 1,000,000 one-minute logs (8000/16/1) with the files of
# LISTENERS hours of them (bench/web_archive, 61 logs an hour), a private
# session bus with a recording program's status on it that changes once a
# second (bench/web_status_bench), and veldoran-web held to WEB_CPUS (2-5),
# the clients to CLIENT_CPUS (6-13):
#   1. LISTENERS live status streams (GET /events) open for 20 s: the
#      server's CPU per second, and the events each stream got;
#   2. with them still open, LISTENERS downloads at once of different hours
#      (GET /audio?from=..&to=+1h, curl -o /dev/null), first as fast as the
#      server sends, then each held to a listener's pace (PACE, curl's
#      --limit-rate, 2M by default, as a browser's player fills its buffer
#      ahead; PACE=0 leaves it out): their answers, the wall time of all and
#      the slowest, the server's CPU per served second of audio, and the
#      events each status stream got meanwhile (one a second when none is held
#      up by the downloads);
#   3. the same downloads at once, at both paces, from python3 -m http.server on
#      PLAIN_CPUS (2-5 after veldoran-web has stopped) serving one file of
#      the first hour's bytes (written by veldoran-clip), for its CPU and
#      peak memory doing the same job.
# veldoran-web's peak memory (VmHWM) is read at the end. Goal: under 100 MB.
# Builds what it runs in build/ (or $VELDORAN_BUILD_DIR); about 3 GB in a
# temporary folder, removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
listeners=${1:-50}
[[ "$listeners" =~ ^[1-9][0-9]*$ && "$listeners" -le 200 ]] ||
    { echo "usage: bench/web_listeners.sh [LISTENERS]      (1 to 200)" >&2; exit 2; }
web_cpus=${WEB_CPUS:-2-5} plain_cpus=${PLAIN_CPUS:-2-5} client_cpus=${CLIENT_CPUS:-6-13}
pace_rate=${PACE:-2M}
[[ "$pace_rate" =~ ^[0-9]+[kKmMgG]?$ ]] || { echo "web_listeners.sh: PACE is a rate as curl takes it (2M, 500k) or 0" >&2; exit 2; }
command -v dbus-daemon >/dev/null || { echo "web benchmark: dbus-daemon is not installed" >&2; exit 1; }

source "$root/bench/web_common.sh"
web_build
web_setup

echo "3. $listeners listeners at once: status streams and downloads of different hours"
printf '   '
web_make_archive 1000000 8000 16 1 "$listeners" 50
web_spawn "$work/bus.out" "$work/bus.err" dbus-daemon --session --nofork --address="unix:path=$work/bus" \
    --print-address=1
wait_for "$work/bus.out" "unix:" dbus-daemon
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.out")
web_spawn "$work/status.out" "$work/status.err" "$web_status" "$logs"
wait_for "$work/status.out" serving web_status_bench
web_start "$web_cpus"
echo "   veldoran-web on CPUs $web_cpus, the clients on $client_cpus; at its start $(peak_mb "$web_pid") MB"

# events_now: the status events each stream has got so far, one line each.
events_now() {
    local i
    for ((i = 1; i <= listeners; ++i)); do
        grep -c '^event: status' "$work/events-$i.txt" || true
    done
}
for ((i = 1; i <= listeners; ++i)); do
    web_spawn "$work/events-$i.txt" "$work/events-$i.err" taskset -c "$client_cpus" \
        curl -s -N -H @"$auth" -w '%{http_code}\n' "$web_url/events"
done
sleep 2
events_open=$(events_now | awk '$1 > 0' | wc -l)
mapfile -t before < <(events_now)
cpu0=$(cpu_seconds "$web_pid")
sleep 20
cpu1=$(cpu_seconds "$web_pid")
mapfile -t after < <(events_now)
# counted FROM TO: "least most" events of a stream between two readings.
counted() {
    local -n from=$1 to=$2
    for ((i = 0; i < listeners; ++i)); do echo $((to[i] - from[i])); done |
        sort -n | awk 'NR == 1 { least = $1 } { most = $1 } END { print least, most }'
}
read -r least most <<<"$(counted before after)"
echo "   1. $listeners status streams ($events_open of them had their first event within 2 s), 20 s:"
awk -v a="$cpu1" -v b="$cpu0" -v l="$least" -v m="$most" 'BEGIN {
    printf "      veldoran-web CPU %.1f ms per second; events per stream %d to %d (one a second: 20)\n", 1000 * (a - b) / 20, l, m }'

# downloads URL_FUNCTION SIDE RATE: LISTENERS downloads at once (each held to
# RATE, curl's --limit-rate, when it is not empty); "code ttfb total bytes" of
# each in $work/SIDE.downloads, the wall time of all in $work/SIDE.wall.
downloads() {
    local url=$1 side=$2 rate=$3 t0 t1 pids=()
    rm -f "$work/$side".download-*
    t0=$(date +%s%N)
    for ((i = 0; i < listeners; ++i)); do
        fetch "$($url "$i")" --max-time 900 ${rate:+--limit-rate "$rate"} >"$work/$side.download-$i" &
        pids+=($!)
    done
    wait "${pids[@]}" || true
    t1=$(date +%s%N)
    cat "$work/$side".download-* >"$work/$side.downloads"
    echo $((t1 - t0)) >"$work/$side.wall"
}
web_hour() { echo "$web_url/audio?from=$(utc_iso "${spans[$1]}")&to=%2B1h"; }
plain_hour() { echo "$plain_url/hour.wav"; }
# report NAME SIDE CPU_SECONDS: one line for a side's downloads.
report() {
    awk -v n="$1" -v cpu="$3" -v wall="$(cat "$work/$2.wall")" -v codes="$(codes "$work/$2.downloads")" '
        { bytes += $4; if ($3 > slowest) slowest = $3 }
        END { s = NR * 3600
              printf "      %-24s %6.2f s all, slowest %6.2f s, %5.0f MB/s; CPU %6.2f s, %.3f ms per served second; %s\n",
                  n, wall / 1e9, slowest, bytes / (wall / 1e9) / 1e6, cpu, 1000 * cpu / s, codes }' "$work/$2.downloads"
}
# pace RATE: how a run of downloads is held.
pace() { [[ -z "$1" ]] && echo "as fast as the server sends" || echo "each held to $1/s (curl --limit-rate)"; }

paces=("")
[[ "$pace_rate" == 0 ]] || paces+=("$pace_rate")
echo "   2. with them, $listeners downloads of different hours at once (GET /audio ... to=+1h):"
for rate in "${paces[@]}"; do
    mapfile -t before < <(events_now)
    cpu0=$(cpu_seconds "$web_pid")
    downloads web_hour web "$rate"
    cpu1=$(cpu_seconds "$web_pid")
    mapfile -t after < <(events_now)
    seconds=$(awk '{ printf "%.1f", $1 / 1e9 }' "$work/web.wall")
    read -r least most <<<"$(counted before after)"
    echo "      $(pace "$rate"):"
    report veldoran-web web "$(awk -v a="$cpu1" -v b="$cpu0" 'BEGIN { print a - b }')"
    echo "      events per status stream meanwhile: $least to $most in $seconds s"
done
web_peak=$(peak_mb "$web_pid")
web_stop "$web_pid"
sleep 1
streams_ended=$(cat "$work"/events-*.txt | grep -c '^200$' || true)

mkdir "$work/plain"
clip_to "$work/plain/hour.wav" "${spans[0]}" +1h
plain_start "$plain_cpus" "$work/plain"
echo "   3. the same from python3 -m http.server (one file of the first hour's bytes, on CPUs $plain_cpus):"
for rate in "${paces[@]}"; do
    cpu0=$(cpu_seconds "$plain_pid")
    downloads plain_hour plain "$rate"
    cpu1=$(cpu_seconds "$plain_pid")
    echo "      $(pace "$rate"):"
    report "python3 -m http.server" plain "$(awk -v a="$cpu1" -v b="$cpu0" 'BEGIN { print a - b }')"
done
echo "   peak memory: veldoran-web $web_peak MB (goal under 100 MB), python3 -m http.server $(peak_mb "$plain_pid") MB"
echo "   status streams ended with 200 when veldoran-web stopped: $streams_ended of $listeners"
