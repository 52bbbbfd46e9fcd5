#!/usr/bin/env bash
# Clips against sox, in the same run, over the same files:
#   1. one hour cut from 61 one-minute logs (44100/16/2, from the middle of the
#      first to the middle of the last), veldoran-clip against sox joining the
#      same files and trimming them to the same frames: CPU (user + system),
#      wall time and peak memory of each, three runs each, alternating, the
#      outputs compared sample by sample. veldoran-clip writes its file to the
#      disk before it gives it its name (fsync), which sox does not, so it is
#      also timed writing the same clip to standard output into a file;
#   2. a 24-hour clip (24 one-hour logs of 8000/8/1, 691 MB of audio) streamed
#      to a pipe: veldoran-clip's peak memory against sox's doing the same join.
#   bench/clip_cut.sh [RUNS]      (3 by default)
#
# Goals: the one-hour cut at most 0.5 x sox's CPU and wall time (frames are
# copied, never decoded and encoded again); under 30 MB peak for the 24-hour
# clip. Builds what it runs in build/ (or $VELDORAN_BUILD_DIR); the logs are
# made with sox in a folder of its own (about 1.4 GB, removed at the end).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
runs=${1:-3}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/clip_cut.sh [RUNS]" >&2; exit 2; }
command -v sox >/dev/null || { echo "clip_cut: sox is not installed (scripts/setup.sh)" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --target veldoran-clip child_usage -j8 >/dev/null
clip=$build/archive/clip/app/veldoran-clip
usage=$build/bench/child_usage

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Names are local times: one zone for the names, the clips and sox's offsets.
export TZ=UTC HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME/Veldoran" "$XDG_DATA_HOME"

# drive LETTER: a drive of its own, mapped and selected, its log folder made.
drive_folder() {
    local folder=$work/drive-$1
    mkdir -p "$folder/Veldoran Log Data"
    echo "$folder/Veldoran Log Data"
}
hour=$(drive_folder C)
day=$(drive_folder D)
printf 'C=%s\nD=%s\n' "$work/drive-C" "$work/drive-D" >"$XDG_CONFIG_HOME/Veldoran/drives.ini"

# make_logs FOLDER ARRAY START UNIT COUNT RATE BITS CHANNELS TONESTEP: COUNT logs
# of one UNIT ("minutes", "hours") each from START, one tone each (so a seam
# would show), named as the program names finished logs; their paths in ARRAY.
make_logs() {
    local folder=$1 start=$3 unit=$4 count=$5 rate=$6 bits=$7 channels=$8 step=$9 i from to
    local -n paths=$2
    local seconds=$(( $(date -u -d "$start 1 $unit" +%s) - $(date -u -d "$start" +%s) ))
    paths=()
    for ((i = 0; i < count; ++i)); do
        from=$(date -u -d "$start $i $unit" +%y%m%d%H%M%S)
        to=$(date -u -d "$start $((i + 1)) $unit" +%H%M%S)
        sox -n -r "$rate" -b "$bits" -c "$channels" "$folder/$from  - $to.wav" synth "$seconds" \
            sine $((300 + step * i)) vol 0.3
        paths+=("$folder/$from  - $to.wav")
    done
}
make_logs "$hour" hour_files "2027-01-01 14:00:00" minutes 61 44100 16 2 7
make_logs "$day" day_files "2027-01-02 00:00:00" hours 24 8000 8 1 11

# cell ID COMMAND...: one measured run; its "cpu maxrss_kb wall" in $work/ID.usage.
cell() {
    local id=$1
    shift
    "$usage" "$work/$id.usage" "$@" >/dev/null
}
# summary SIDE: the median run's CPU, wall and peak memory of a side's runs.
summary() {
    cat "$work/$1"-*.usage | sort -n -k1 | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.3f %.3f %.1f\n", $1, $3, $2 / 1024 }'
}

echo "1. one hour from 61 one-minute logs (44100/16/2), $runs runs each, alternating"
printf '[GoodDrives]\nDrive0=C:\n' >"$XDG_CONFIG_HOME/Veldoran/Veldoran.ini"
for ((i = 1; i <= runs; ++i)); do
    cell "clip-$i" "$clip" --output "$work/clip.wav" "2027-01-01 14:00:30" "2027-01-01 15:00:30"
    cell "sox-$i" sox "${hour_files[@]}" "$work/sox.wav" trim 30 3600
    cell "piped-$i" sh -c "'$clip' --output - '2027-01-01 14:00:30' '2027-01-01 15:00:30' >'$work/piped.wav'"
done
if cmp -s <(sox "$work/clip.wav" -t raw -) <(sox "$work/sox.wav" -t raw -) &&
    cmp -s "$work/clip.wav" "$work/piped.wav"; then same="identical samples"; else same="SAMPLES DIFFER"; fi
read -r ccpu cwall cmem <<<"$(summary clip)"
read -r scpu swall smem <<<"$(summary sox)"
read -r pcpu pwall pmem <<<"$(summary piped)"
printf '   veldoran-clip, its file synced  CPU %6.3f s  wall %6.3f s  peak %6.1f MB\n' "$ccpu" "$cwall" "$cmem"
printf '   veldoran-clip to stdout         CPU %6.3f s  wall %6.3f s  peak %6.1f MB\n' "$pcpu" "$pwall" "$pmem"
printf '   sox                             CPU %6.3f s  wall %6.3f s  peak %6.1f MB\n' "$scpu" "$swall" "$smem"
awk -v a="$ccpu" -v b="$scpu" -v c="$cwall" -v d="$swall" -v e="$pcpu" -v f="$pwall" 'BEGIN {
    printf "   veldoran-clip / sox: CPU %.2f x, wall %.2f x; to stdout CPU %.2f x, wall %.2f x (goal at most 0.5 x)\n",
        a / b, c / d, e / b, f / d }'
echo "   outputs: $same"

echo "2. 24 hours from 24 one-hour logs (8000/8/1) to a pipe"
printf '[GoodDrives]\nDrive0=D:\n' >"$XDG_CONFIG_HOME/Veldoran/Veldoran.ini"
cell day-clip sh -c "'$clip' --output - '2027-01-02 00:00' '2027-01-03 00:00' | cat >/dev/null"
cell day-sox sh -c 'sox "$@" -t wav - | cat >/dev/null' sh "${day_files[@]}"
# The pipeline's peak is its largest process's: the clip or sox, never cat.
awk '{ printf "   veldoran-clip  CPU %6.3f s  wall %6.3f s  peak %6.1f MB (goal under 30 MB)\n", $1, $3, $2 / 1024 }' "$work/day-clip.usage"
awk '{ printf "   sox            CPU %6.3f s  wall %6.3f s  peak %6.1f MB\n", $1, $3, $2 / 1024 }' "$work/day-sox.usage"
