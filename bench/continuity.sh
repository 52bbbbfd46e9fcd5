#!/usr/bin/env bash
# Frames lost and repeated at each log boundary: the logger rolling over 10
# times (continuity_bench record) against arecord --max-file-time 1, both
# recording at the same time the monitor of the sound server's null sink while
# a counter signal (44100/16/2, every frame numbered) plays into it.
#   bench/continuity.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
bench=$build/bench/continuity_bench

"$root/scripts/build.sh" >/dev/null
source "$root/bench/sound.sh"
player=
bench_stop_own() { [[ -n "$player" ]] && kill "$player" 2>/dev/null || true; }
export XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen
# Both recorders capture ALSA's default device, the sound server's default source.
pactl set-default-source veldoran_output.monitor
# Only the sound server between the recorders and the sink: no ALSA
# configuration of the machine's own takes part.
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$work/asound.conf"
export ALSA_CONFIG_PATH=$work/asound.conf

"$bench" signal "$work/counter.raw" 60
# The playback comes first: an idle monitor starts late.
pacat --playback --device=veldoran_output --format=s16le --rate=44100 --channels=2 \
    --raw "$work/counter.raw" &
player=$!
sleep 1

mkdir -p "$work/arecord"
arecord -q -D default -f S16_LE -r 44100 -c 2 --max-file-time 1 -d 12 "$work/arecord/a.wav" &
arecorder=$!
"$bench" record "$work/logger" >"$work/logs.txt"
wait "$arecorder"

status=0
echo "the logger, 10 rollovers at 44100/16/2 (one to another drive, one with an auto-delete):"
mapfile -t logs <"$work/logs.txt"
"$bench" check "${logs[@]}" || status=$?
echo
echo "arecord --max-file-time 1 on the same signal at the same time:"
mapfile -t files < <(ls "$work/arecord"/*.wav | sort -V)
"$bench" check "${files[@]}" || true
exit "$status"
