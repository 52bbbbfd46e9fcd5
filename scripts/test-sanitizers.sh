#!/usr/bin/env bash
# Builds the project with the sanitizers and runs its tests there, headless, in
# the private environment of scripts/test.sh (scripts/test-environment.sh):
#
#   test-sanitizers.sh [address] [thread]
#
#   address  every test, built with the address, leak and undefined-behaviour
#            sanitizers, in build-sanitize/ (or $VELDORAN_SANITIZE_DIR)
#   thread   the wave-input, capture and logger tests (the capture thread and
#            the thread that takes its buffers), the alarms' webhook and the
#            archive index's writer (each a worker and the thread that hands it
#            work), built with the thread sanitizer, in build-tsan/ (or
#            $VELDORAN_TSAN_DIR). The first-frame time's tests are not among
#            them: their signal plays through libpulse-simple, whose threads
#            the sanitizer cannot follow (it reports its own locking as races)
#
# With no argument, both. Every report fails the run. Undefined behaviour stops
# the program at once (the build does not let it go on), with its report on
# standard error. An address, leak or thread report also fails the run when a
# child process (the program, the capture host) made it and its test did not
# look at how it ended: those reports go to a folder that is shown and checked
# after each stage. What is excused, and why, is in tests/sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stages=("$@")
[[ ${#stages[@]} -gt 0 ]] || stages=(address thread)
for stage in "${stages[@]}"; do
    [[ $stage == address || $stage == thread ]] || { echo "usage: $0 [address] [thread]" >&2; exit 2; }
done

"$root/scripts/setup.sh"
source "$root/scripts/test-environment.sh"

suppressions=$root/tests/sanitizers
reports=$work/sanitizer-reports
# $VELDORAN_JOBS compilers and tests at once; by default one compiler per core
# and at most 8 tests.
jobs=${VELDORAN_JOBS:-$(nproc 2>/dev/null || echo 2)}
ctest_jobs=${VELDORAN_JOBS:-$(( jobs < 8 ? jobs : 8 ))}
# Allocation stacks are taken frame by frame (Qt has no frame pointers, and the
# suppressions name Qt's frames), but only ten deep, which keeps it affordable.
# Optimised as the sanitizers' makers advise (-O1), with line tables only and
# with assertions: the trees build in half the time, and reports still name
# each frame's function, file and line.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1")
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:fast_unwind_on_malloc=0:malloc_context_size=10:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The long runs of the whole logger keep their checks but run shorter here,
# where everything is several times slower: the year and the 30 kills are the
# normal stage's (and scripts/soak.sh's).
export VELDORAN_SOAK_ROLLOVERS=${VELDORAN_SOAK_ROLLOVERS:-500}
export VELDORAN_KILLS=${VELDORAN_KILLS:-8}
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp:log_path=$reports/tsan"

# Runs ctest in each of the given folders of a build tree, then fails when any
# sanitizer wrote a report.
run_tests() {
    local name=$1 build=$2
    shift 2
    rm -rf "$reports" && mkdir -p "$reports"
    local status=0 started=$SECONDS folder
    for folder in "$@"; do
        ctest --test-dir "$build/$folder" --output-on-failure --timeout 300 -j"$ctest_jobs" || status=1
    done
    if compgen -G "$reports/*" >/dev/null; then
        echo "test-sanitizers: the $name sanitizer reported:" >&2
        cat "$reports"/* >&2
        status=1
    fi
    echo "test-sanitizers: $name stage tested in $(( SECONDS - started )) s" >&2
    return "$status"
}

failed=0
for stage in "${stages[@]}"; do
    case $stage in
        address)
            build=${VELDORAN_SANITIZE_DIR:-$root/build-sanitize}
            started=$SECONDS
            VELDORAN_BUILD_DIR=$build "$root/scripts/build.sh" "${flags[@]}" -DVELDORAN_SANITIZE=ON
            echo "test-sanitizers: address tree built in $(( SECONDS - started )) s" >&2
            run_tests address "$build" . || failed=1 ;;
        thread)
            build=${VELDORAN_TSAN_DIR:-$root/build-tsan}
            started=$SECONDS
            cmake -S "$root" -B "$build" "${flags[@]}" -DVELDORAN_TSAN=ON >/dev/null
            cmake --build "$build" -j"$jobs" --target platform_wavein_tests capture_tests host_tests riff_file_tests logger_tests \
                webhook_tests archive_writer_tests
            echo "test-sanitizers: thread tree built in $(( SECONDS - started )) s" >&2
            run_tests thread "$build" platform/wavein/tests capture/tests tests/logger tests/webhook \
                tests/archive_writer || failed=1 ;;
    esac
done
exit "$failed"
