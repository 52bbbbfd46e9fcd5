#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, address and
# undefined-behaviour sanitizers) into build-fuzz/ (or $VELDORAN_FUZZ_BUILD_DIR)
# and runs each for SECONDS (default 60), as many at once as there are cores,
# each from its seeds in fuzz/corpus/<target>/ into a temporary working corpus
# (the seeds in the tree are never added to). Prints per target the inputs
# tried and what it found; exits non-zero when any target found something (a
# crash, a leak, a timeout, an input that runs out of memory), whose input is
# kept under $VELDORAN_FUZZ_FINDINGS (default build-fuzz/findings/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${VELDORAN_FUZZ_BUILD_DIR:-$root/build-fuzz}
findings=${VELDORAN_FUZZ_FINDINGS:-$build/findings}
# $VELDORAN_JOBS compilers, then targets, at once (default: one per core).
jobs=${VELDORAN_JOBS:-$(nproc 2>/dev/null || echo 2)}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDORAN_FUZZ=ON >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz_all >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=()
for seeds in "$root"/fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
done

run_one() {
    local name=$1 dir=$work/$1
    mkdir -p "$dir/corpus" "$dir/findings"
    # A private home and data folder: the control registers itself there.
    (cd "$dir" && HOME="$dir" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" TMPDIR="$dir" \
        QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
        "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus" "$root/fuzz/corpus/$name" \
        >"$dir/log" 2>&1) || true
}

running=0
for name in "${targets[@]}"; do
    run_one "$name" &
    running=$((running + 1))
    if [[ $running -ge $jobs ]]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
printf '%-16s %12s  %s\n' target inputs findings
for name in "${targets[@]}"; do
    dir=$work/$name
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
    mapfile -t files < <(find "$dir/findings" -type f -printf '%f\n' | sort)
    if [[ -z "$inputs" && ${#files[@]} -eq 0 ]]; then
        # No statistics: the target did not run to its end (it could not start).
        printf '%-16s %12s  %s\n' "$name" "-" "did not run; its log follows"
        tail -n 20 "$dir/log" >&2
        failed=$((failed + 1))
        continue
    fi
    if [[ ${#files[@]} -eq 0 ]]; then
        printf '%-16s %12s  %s\n' "$name" "$inputs" none
        continue
    fi
    failed=$((failed + 1))
    printf '%-16s %12s  %s\n' "$name" "${inputs:--}" "${files[*]}"
    mkdir -p "$findings/$name"
    cp "$dir/findings/"* "$findings/$name/"
    grep -m 1 -A 12 -E '^==[0-9]+==ERROR|property broken|runtime error|^==[0-9]+== ERROR' "$dir/log" >&2 || true
    echo "fuzz: $name: kept in $findings/$name/" >&2
done
echo "fuzz: $(( ${#targets[@]} - failed )) passed, $failed failed"
[[ $failed -eq 0 ]]
