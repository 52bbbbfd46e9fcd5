# Sourced by the benchmarks of the capture's own CPU (capture_cpu.sh,
# alarm_cost.sh, index_cost.sh), after compare.sh and sound.sh, with `build`, `work`,
# `seconds` and `pairs` set: peltavox-host recording through the capture
# control (44100 Hz, 16 bits, stereo, the logger's buffer size) against
# arecord recording the same ALSA device ("default"), at the same time and
# alternating, `pairs` times each way (see bench/compare.sh).
command -v arecord >/dev/null || { echo "bench: arecord (alsa-utils) is not installed" >&2; exit 1; }
"$build/capture/host/peltavox-host" --register "$build/capture/libpeltavox.so" >/dev/null

host() {
    run_measured "$1" "$build/capture/host/peltavox-host" set FileName="$work/$1.wav" set SamplesPerSec=44100 \
        set BitsPerSample=16 set Channels=2 set BufferSize=20000 call RecordStart wait "$seconds" \
        call RecordStop wait 0.2
}
plain() {
    run_measured "$1" arecord -q -D default -f S16_LE -r 44100 -c 2 -d "$seconds" "$work/$1.wav"
}
compare_both_ways host plain "$seconds" "$pairs" peltavox-host arecord recorded

# CPU ns per recorded second of one side's alternating runs: their steady
# middle where each has one, else the whole run.
capture_ns_per_second() {
    local side=$1 i files=()
    for ((i = 1; i <= pairs; ++i)); do
        files+=("$work/$side-alt$i.usage")
    done
    awk -v s="$seconds" '
        { whole += $1 / s; if (NF >= 5 && $4 != "-") { mid += $4 / $5; n++ } }
        END { printf "%.0f\n", 1e9 * (n == NR ? mid : whole) / NR }' "${files[@]}"
}
