# Sourced by the benchmark scripts that set a program of ours against the plain
# tool doing the same job (with `root` and `build` set). compare_build builds
# what they run, compare_setup (after sound.sh) gives the runs a home of their
# own in the work folder, and compare_both_ways runs them
#   - at the same time, once, and
#   - alternating, A B A B..., on an otherwise idle sound server,
# and prints, per second of audio, the CPU time (user + system, all threads) of
# each and their ratio both ways; the start-up (CPU and wall time from the
# process's start to its first frames through ALSA) apart, with the ratio of
# what the rest of the run cost; the steady middle of each run (from its 10th
# second to 5 s before its end, in runs of 30 s or more), with its start-up,
# its first seconds and its end left out; and the peak memory (max RSS) of
# each.

child_usage=$build/bench/child_usage
# The steady middle of each run, "FROM TO" in seconds from its start (set by
# compare_both_ways); empty for none.
measure_window=""
first_audio_probe=$build/bench/libfirst_audio_probe.so

# compare_build TARGET...: configures the build and builds the targets and the
# measuring helpers.
compare_build() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
    cmake --build "$build" --target "$@" child_usage first_audio_probe -j8 >/dev/null
}

compare_setup() {
    mkdir -p "$work/home" "$work/runtime" "$work/data" && chmod 700 "$work/runtime"
    export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen
}

# run_measured ID COMMAND...: runs COMMAND, its output in $work/ID.out, its
# usage ("cpu maxrss_kb wall") in $work/ID.usage and its start-up ("cpu wall")
# in $work/ID.first.
run_measured() {
    local id=$1
    shift
    rm -f "$work/$id.usage" "$work/$id.first"
    local window=()
    [[ -n "$measure_window" ]] && window=(--window $measure_window)
    "$child_usage" "${window[@]}" "$work/$id.usage" env BENCH_FIRST_AUDIO_REPORT="$work/$id.first" \
        LD_PRELOAD="$first_audio_probe" "$@" >"$work/$id.out" 2>&1 ||
        echo "benchmark: $* exited with status $?" >&2
    [[ -s "$work/$id.usage" ]] || { echo "benchmark: no usage for $*" >&2; return 1; }
    # A run that moved no audio has no start-up line; its whole cost counts as one.
    [[ -s "$work/$id.first" ]] || awk '{ print $1, $3 }' "$work/$id.usage" >"$work/$id.first"
}

# compare_both_ways OURS PEER SECONDS PAIRS OURS_NAME PEER_NAME WHAT
#   OURS, PEER: shell functions that take a run id and run one SECONDS-long
#   job through run_measured; WHAT: "recorded" or "played".
compare_both_ways() {
    local ours=$1 peer=$2 seconds=$3 pairs=$4 ours_name=$5 peer_name=$6 what=$7 i
    measure_window=
    ((seconds >= 30)) && measure_window="10 $((seconds - 5))"
    echo "$ours_name and $peer_name, $seconds s each: at the same time..."
    "$ours" ours-same &
    "$peer" peer-same &
    wait
    echo "...then alternating, $pairs pairs..."
    for ((i = 1; i <= pairs; ++i)); do
        "$ours" "ours-alt$i"
        "$peer" "peer-alt$i"
    done
    local files=() side
    for side in ours peer; do
        files+=("$work/$side-same.usage" "$work/$side-same.first")
        for ((i = 1; i <= pairs; ++i)); do
            files+=("$work/$side-alt$i.usage" "$work/$side-alt$i.first")
        done
    done
    # Each file is one line; FILENAME says which run and what it holds.
    awk -v s="$seconds" -v pairs="$pairs" -v on="$ours_name" -v pn="$peer_name" -v what="$what" '
        function side(f) { return f ~ /\/ours-/ ? "o" : "p" }
        FILENAME ~ /-same\.usage$/ {
            k = side(FILENAME); same[k] = $1; rss[k] = max(rss[k], $2)
            if (NF >= 5 && $4 != "-") midsame[k] = $4 / $5
        }
        FILENAME ~ /-alt[0-9]+\.usage$/ {
            k = side(FILENAME); n = FILENAME; sub(/.*-alt/, "", n); sub(/\..*/, "", n)
            alt[k, n] = $1; altsum[k] += $1; rss[k] = max(rss[k], $2)
            if (NF >= 5 && $4 != "-") { midalt[k, n] = $4 / $5; midaltsum[k] += $4 / $5; midaltn[k]++ }
        }
        FILENAME ~ /-same\.first$/ { samefirst[side(FILENAME)] = $1 }
        FILENAME ~ /-alt[0-9]+\.first$/ { k = side(FILENAME); firstcpu[k] += $1; firstwall[k] += $2 }
        function max(a, b) { return a > b ? a : b }
        function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
        END {
            printf "%-44s %14s %10s %7s\n", "CPU per " what " second", on, pn, "ratio"
            printf "%-44s %11.2f ms %7.2f ms %7s\n", "  at the same time", 1000 * same["o"] / s,
                1000 * same["p"] / s, ratio(same["o"], same["p"])
            line = ""
            for (i = 1; i <= pairs; ++i) line = line " " ratio(alt["o", i], alt["p", i])
            printf "%-44s %11.2f ms %7.2f ms %7s   (pairs:%s)\n", "  alternating, " pairs " pairs",
                1000 * altsum["o"] / (pairs * s), 1000 * altsum["p"] / (pairs * s),
                ratio(altsum["o"], altsum["p"]), line
            printf "%-44s %11.1f ms %7.1f ms %7s\n", "  start-up to first audio, CPU (alternating)",
                1000 * firstcpu["o"] / pairs, 1000 * firstcpu["p"] / pairs, ratio(firstcpu["o"], firstcpu["p"])
            printf "%-44s %11.0f ms %7.0f ms\n", "  start-up to first audio, wall (alternating)",
                1000 * firstwall["o"] / pairs, 1000 * firstwall["p"] / pairs
            ro = same["o"] - samefirst["o"]; rp = same["p"] - samefirst["p"]
            printf "%-44s %11.2f ms %7.2f ms %7s\n", "  after the start-up, at the same time",
                1000 * ro / s, 1000 * rp / s, ratio(ro, rp)
            ro = altsum["o"] - firstcpu["o"]; rp = altsum["p"] - firstcpu["p"]
            printf "%-44s %11.2f ms %7.2f ms %7s\n", "  after the start-up, alternating",
                1000 * ro / (pairs * s), 1000 * rp / (pairs * s), ratio(ro, rp)
            if (("o" in midsame) && ("p" in midsame))
                printf "%-44s %11.2f ms %7.2f ms %7s\n", "  steady middle, at the same time",
                    1000 * midsame["o"], 1000 * midsame["p"], ratio(midsame["o"], midsame["p"])
            if (midaltn["o"] == pairs && midaltn["p"] == pairs) {
                line = ""
                for (i = 1; i <= pairs; ++i) line = line " " ratio(midalt["o", i], midalt["p", i])
                printf "%-44s %11.2f ms %7.2f ms %7s   (pairs:%s)\n", "  steady middle, alternating",
                    1000 * midaltsum["o"] / pairs, 1000 * midaltsum["p"] / pairs,
                    ratio(midaltsum["o"], midaltsum["p"]), line
            }
            printf "%-44s %11.1f MB %7.1f MB %7s\n", "peak memory (max RSS of any run)",
                rss["o"] / 1024, rss["p"] / 1024, ratio(rss["o"], rss["p"])
        }' "${files[@]}"
}
