#!/usr/bin/env bash
# One hour served as WAV by the web archive, against python3 -m http.server
# serving a file of the same bytes, in the same run.
#   bench/web_serve_cpu.sh [RUNS]      (3 by default)
#
# 61 one-minute logs of 44100/16/2 with their index (bench/web_archive), and
# the hour from the middle of the first to the middle of the last written once
# by veldoran-clip (635 MB) into the plain server's folder. Each server is held
# to a CPU of its own (taskset: WEB_CPUS 2, PLAIN_CPUS 3, curl on CLIENT_CPUS
# 4); RUNS downloads from each, alternating, with curl -o /dev/null (GET
# /audio?from=..&to=+1h with the token; GET /hour.wav). Printed for each: the
# server process's CPU time (user + system of all its threads, from
# /proc/PID/stat before and after) per served second of audio, the download's
# wall time and its rate, and the server's peak memory (VmHWM); the ratios of
# the medians. veldoran-web's bytes are compared with the file's first.
# Goal: veldoran-web's CPU per served second at most 1.0 x the plain server's.
# Builds what it runs in build/ (or $VELDORAN_BUILD_DIR); about 1.3 GB in a
# temporary folder, removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
runs=${1:-3}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/web_serve_cpu.sh [RUNS]" >&2; exit 2; }
web_cpus=${WEB_CPUS:-2} plain_cpus=${PLAIN_CPUS:-3} client_cpus=${CLIENT_CPUS:-4}

source "$root/bench/web_common.sh"
web_build
web_setup

echo "2. one hour served as WAV (44100/16/2, from 61 one-minute logs), $runs runs each, alternating"
printf '   '
web_make_archive 61 44100 16 2 1 1
from=$(date -d "${spans[0]} 30 seconds" '+%Y-%m-%d %H:%M:%S')
mkdir "$work/plain"
clip_to "$work/plain/hour.wav" "$from" +1h
web_start "$web_cpus"
plain_start "$plain_cpus" "$work/plain"
echo "   veldoran-web on CPU $web_cpus, python3 -m http.server on $plain_cpus, curl on $client_cpus"
audio="$web_url/audio?from=$(utc_iso "$from")&to=%2B1h"

taskset -c "$client_cpus" curl -s -o "$work/served.wav" -H @"$auth" "$audio"
cmp -s "$work/served.wav" "$work/plain/hour.wav" && same="identical to" || same="DIFFERENT FROM"
rm -f "$work/served.wav"

# served SIDE PID URL: one download, its "code ttfb total bytes cpu" appended
# to $work/SIDE.runs.
served() {
    local before after line
    before=$(cpu_seconds "$2")
    line=$(fetch "$3")
    after=$(cpu_seconds "$2")
    echo "$line $(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.2f", a - b }')" >>"$work/$1.runs"
}
for ((i = 1; i <= runs; ++i)); do
    served web "$web_pid" "$audio"
    served plain "$plain_pid" "$plain_url/hour.wav"
done

# median SIDE COLUMN: the median of a column of the side's runs.
median() {
    sort -g -k"$2","$2" "$work/$1.runs" | awk -v c="$2" '{ v[NR] = $c }
        END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
audio_seconds=3600
printf '   %-26s %18s %12s %12s %12s  %s\n' "" "CPU per served s" "wall" "rate" "peak memory" answers
for side in web plain; do
    [[ $side == web ]] && name=veldoran-web pid=$web_pid || name="python3 -m http.server" pid=$plain_pid
    awk -v n="$name" -v cpu="$(median $side 5)" -v wall="$(median $side 3)" -v bytes="$(median $side 4)" \
        -v s="$audio_seconds" -v peak="$(peak_mb "$pid")" -v codes="$(codes "$work/$side.runs")" 'BEGIN {
        printf "   %-26s %15.3f ms %10.2f s %7.0f MB/s %9.1f MB  %s\n", n, 1000 * cpu / s, wall, bytes / wall / 1e6, peak, codes }'
done
awk -v wc="$(median web 5)" -v pc="$(median plain 5)" -v ww="$(median web 3)" -v pw="$(median plain 3)" 'BEGIN {
    printf "   veldoran-web / python3 -m http.server: CPU %.2f x (goal at most 1.0 x), wall %.2f x\n",
        (pc > 0 ? wc / pc : 0), (pw > 0 ? ww / pw : 0) }'
echo "   (CPU per run, veldoran-web: $(awk '{ printf "%s%s s", sep, $5; sep = ", " }' "$work/web.runs");" \
    "python3: $(awk '{ printf "%s%s s", sep, $5; sep = ", " }' "$work/plain.runs"))"
echo "   veldoran-web's bytes: $same veldoran-clip --output FILE '$from' +1h"
