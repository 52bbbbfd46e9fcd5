#!/usr/bin/env bash
# The web archive's answer time over a million logs: from a click to the first
# audio bytes, and a day's strip.
#   bench/web_first_audio.sh [SAMPLES]      (20 by default)
#
# An index of 1,000,000 one-minute logs (8000/16/1, 1.9 years on drive C:)
# made at once by bench/web_archive; the web archive answers from the index,
# so only the logs of the SAMPLES hours asked for are real files (61 each, a
# tone), every other row names a file that is not there. Then, with
# veldoran-web started afresh and held to its own cores:
#   1. SAMPLES random minutes, each as a click on the page asks for it
#      (GET /audio?from=<the minute, UTC ISO>&to=+1h, Range: bytes=0-, the
#      token in the header), and the same hour asked from half way (a seek
#      in the player): the time to the first body byte (curl's
#      time_starttransfer), against python3 -m http.server serving a file of
#      the first sample's bytes (written by veldoran-clip), which is the floor
#      of any HTTP answer; the first sample's bytes compared with that file;
#   2. GET /api/days (every day of the archive) SAMPLES times, and GET
#      /api/day for the days of the samples (1440 minutes each), the whole
#      answer's time, against the sqlite3 shell counting every day's logs
#      and reading a day's logs, minutes and events from the same file (its
#      start included).
# Goals: the first audio bytes under 200 ms, a day's strip under 50 ms.
# Builds what it runs in build/ (or $VELDORAN_BUILD_DIR); about 1.6 GB in a
# temporary folder, removed at the end. The CPUs: WEB_CPUS (2-5), PLAIN_CPUS
# (6-9), CLIENT_CPUS (10-11).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
samples=${1:-20}
[[ "$samples" =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/web_first_audio.sh [SAMPLES]" >&2; exit 2; }
web_cpus=${WEB_CPUS:-2-5} plain_cpus=${PLAIN_CPUS:-6-9} client_cpus=${CLIENT_CPUS:-10-11}

source "$root/bench/web_common.sh"
web_build
web_setup

echo "1. a click to the first audio bytes, and a day's strip, over 1,000,000 one-minute logs"
printf '   '
web_make_archive 1000000 8000 16 1 "$samples" 2027
echo "   (only the logs of the $samples sampled hours are files: the web archive answers from the index)"
web_start "$web_cpus"
echo "   veldoran-web on CPUs $web_cpus, python3 -m http.server on $plain_cpus, curl on $client_cpus"

client() { taskset -c "$client_cpus" "$@"; }
first=$(utc_iso "${spans[0]}")
for span in "${spans[@]}"; do
    fetch "$web_url/audio?from=$(utc_iso "$span")&to=%2B1h" -H 'Range: bytes=0-' >>"$work/audio.times"
done
# A seek in the playing hour: the player asks for the bytes from half way.
half=$(awk 'NR == 1 { printf "%d", $4 / 4 * 2 }' "$work/audio.times")
for span in "${spans[@]}"; do
    fetch "$web_url/audio?from=$(utc_iso "$span")&to=%2B1h" -H "Range: bytes=$half-" >>"$work/seek.times"
done

# The first sample's bytes: veldoran-web's against veldoran-clip's, and the
# plain server serving veldoran-clip's file.
mkdir "$work/plain"
clip_to "$work/plain/hour.wav" "${spans[0]}" +1h
client curl -s -o "$work/served.wav" -H @"$auth" "$web_url/audio?from=$first&to=%2B1h"
cmp -s "$work/served.wav" "$work/plain/hour.wav" && same="identical to" || same="DIFFERENT FROM"
rm -f "$work/served.wav"
plain_start "$plain_cpus" "$work/plain"
for _ in "${spans[@]}"; do
    fetch "$plain_url/hour.wav" -H 'Range: bytes=0-' >>"$work/plain.times"
done

audio_peak=$(peak_mb "$web_pid")
for _ in "${spans[@]}"; do
    fetch "$web_url/api/days" >>"$work/days.times"
done
curl -s -H @"$auth" "$web_url/api/days" >"$work/days.json"
# sqlite_timed FILE SQL: the sqlite3 shell's run over the index (its start
# included), appended to FILE as a line of fetch's form.
sqlite_timed() {
    local t0 t1
    t0=$(date +%s%N)
    client sqlite3 -readonly -json "$index" "$2" >/dev/null
    t1=$(date +%s%N)
    awk -v ns=$((t1 - t0)) 'BEGIN { printf "ok %.6f %.6f 0\n", ns / 1e9, ns / 1e9 }' >>"$1"
}
# The days with their logs' counts by the first frame's day (a log across
# midnight counted once): the same walk over every row.
for _ in 1 2 3; do
    sqlite_timed "$work/sqlite-days.times" "SELECT date(first_frame_us / 1000000, 'unixepoch', 'localtime') AS day,
        count(*) FROM logs WHERE present = 1 GROUP BY day ORDER BY day DESC;"
done
mapfile -t dates < <(printf '%s\n' "${spans[@]}" | cut -d' ' -f1 | sort -u)
for date in "${dates[@]}"; do
    fetch "$web_url/api/day?date=$date" >>"$work/day.times"
    start=$(($(date -d "$date" +%s) * 1000000)) end=$(($(date -d "$date + 1 day" +%s) * 1000000))
    sqlite_timed "$work/sqlite.times" \
        "SELECT id, name, drive, first_frame_us, end_us FROM logs WHERE present = 1 AND first_frame_us < $end
             AND first_frame_us >= $start - (SELECT ifnull(max(end_us - first_frame_us), 0) FROM logs)
             AND end_us > $start ORDER BY first_frame_us;
         SELECT start_us, short_term_max_lufs, peak_dbfs FROM minutes WHERE start_us >= $start
             AND start_us < $end ORDER BY start_us;
         SELECT time_us, kind, detail FROM events WHERE time_us >= $start AND time_us < $end;"
done
curl -s -H @"$auth" "$web_url/api/day?date=${dates[0]}" >"$work/day.json"
strip=$("$python" -c 'import json, sys
d = json.load(open(sys.argv[1])); s = d.get("state", "")
print("%d minutes, %d logs, %d events; states: %s" % (d.get("minutes", 0), len(d.get("logs", [])),
      len(d.get("events", [])), ", ".join("%s x%d" % (c, s.count(c)) for c in sorted(set(s)))))' "$work/day.json")
days=$("$python" -c 'import json, sys; print(len(json.load(open(sys.argv[1])).get("days", [])))' "$work/days.json")

row() { # LABEL FILE COLUMN GOAL
    read -r median max <<<"$(spread "$2" "$3")"
    printf '   %-44s %8.1f ms %8.1f ms  %-16s %s\n' "$1" "$median" "$max" "$4" "$(codes "$2")"
}
printf '   %-44s %11s %11s  %-16s %s\n' "" median max goal answers
row "GET /audio ... to=+1h: first byte" "$work/audio.times" 2 "under 200 ms"
row "  a seek half way in (bytes=$half-)" "$work/seek.times" 2 "under 200 ms"
row "  python3 -m http.server, same clip" "$work/plain.times" 2 ""
row "GET /api/days ($days days)" "$work/days.times" 3 ""
row "  sqlite3 shell, the days' counts (3 runs)" "$work/sqlite-days.times" 3 ""
row "GET /api/day (${#dates[@]} days), whole answer" "$work/day.times" 3 "under 50 ms"
row "  sqlite3 shell, the same day's rows" "$work/sqlite.times" 3 ""
echo "   the first sample's bytes: $same veldoran-clip --output FILE '${spans[0]}' +1h"
echo "   the day ${dates[0]}: $strip"
echo "   veldoran-web's peak memory: $audio_peak MB after the audio, $(peak_mb "$web_pid") MB after the days"
