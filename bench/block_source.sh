#!/usr/bin/env bash
# Log lengths against their names when the input hands its audio over in
# blocks: PulseAudio's sine source, which renders 2 s ahead and delivers 2 s at
# a time, as the only source the program records. The program records 1-minute
# logs at 44100/16/2; 10 s in, Veldoran.ini is given 22050/16/2 and SIGHUP puts
# it in force from the next log on (as the options dialog does); SIGTERM ends
# the program after SECONDS. Prints, for each log, the audio it holds beside
# the span of its name, and how often the input was said to have failed.
#   bench/block_source.sh [SECONDS]      (190 by default: three whole logs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
seconds=${1:-190}
program=$build/shell/app/veldoran
[[ "$seconds" =~ ^[1-9][0-9]*$ && "$seconds" -gt 10 ]] ||
    { echo "usage: bench/block_source.sh [SECONDS > 10]" >&2; exit 2; }

source "$root/bench/sound.sh"
pid=
bench_stop_own() { [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true; }
pactl load-module module-sine-source source_name=veldoran_blocks rate=22050 >/dev/null
printf 'pcm.!default { type pulse device veldoran_blocks }\nctl.!default { type pulse }\n' >"$work/asound.conf"
export ALSA_CONFIG_PATH=$work/asound.conf

home=$work/home
logs=$work/c/Veldoran\ Log\ Data
mkdir -p "$home/config/Veldoran" "$home/run" "$work/c"
chmod 700 "$home/run"
printf 'C=%s\nC.Type=3\n' "$work/c" >"$home/config/Veldoran/drives.ini"
settings() {
    printf '[GoodDrives]\nDrive0=C:\n[Limits]\nMaxTime=1\n[RecordProperties]\nSamples=%s\nBits=1\nChannels=1\n' "$1" \
        >"$home/config/Veldoran/Veldoran.ini"
}
settings 3
HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run VELDORAN_DEBUG_FILE=$home/debug.log \
    QT_QPA_PLATFORM=offscreen "$program" --record >"$home/out.txt" 2>&1 &
pid=$!
sleep 10
settings 2
kill -HUP "$pid"
sleep $((seconds - 10))
kill -TERM "$pid"
wait "$pid" || true
pid=

# The span of a finished name "YYMMDDHHNNSS  - HHNNSS.wav", in seconds.
span() {
    local n=$1 start stop
    start=$((10#${n:6:2} * 3600 + 10#${n:8:2} * 60 + 10#${n:10:2}))
    stop=$((10#${n:16:2} * 3600 + 10#${n:18:2} * 60 + 10#${n:20:2}))
    echo $(((stop - start + 86400) % 86400))
}
printf '%-28s %8s %10s %8s\n' log format audio name
for file in "$logs"/*.wav; do
    name=$(basename "$file")
    rate=$(od -An -tu4 -j24 -N4 "$file" | tr -d ' ')
    perSecond=$(od -An -tu4 -j28 -N4 "$file" | tr -d ' ')
    size=$(stat -c %s "$file")
    printf '%-28s %8s %9.3fs %7ss\n' "$name" "$rate" "$(echo "($size - 44) / $perSecond" | bc -l)" "$(span "$name")"
done
echo "the input said to have failed: $(grep -c 'the sound input failed' "$home/debug.log" || true) times"
