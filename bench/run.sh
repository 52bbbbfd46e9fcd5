#!/usr/bin/env bash
# Runs the benchmarks and prints their figures.
#   bench/run.sh [SECONDS]      (length of the recordings and plays of the CPU comparisons; 60 by default)
#
# 1. Whole-process CPU time (user + sys) per recorded second at 44100/16/2 and
#    peak memory, peltavox-host against arecord recording the same device, at
#    the same time and alternating (capture_cpu.sh).
# 2. The RIFF writer against a plain write(2) loop (riff_write_bench).
# 3. Refreshing the playback list with 100,000 logs against ls -f | sort, and
#    the program's peak memory with that list shown (playback_list_bench);
#    then the same with 1,000,000 logs, made as empty files on a tmpfs.
# 4. The user-interface thread's busy time in an auto-delete rollover on a
#    drive holding 100,000 logs, and whether audio was lost (rollover_bench);
#    then the same with 1,000,000 logs on a tmpfs.
# 5. 1,000 commands sent by veldoran-dde against 1,000 gdbus round trips
#    (bus_roundtrip.sh).
# 6. The program's idle CPU with a joystick attached and without (idle_cpu.sh).
# 7. CPU per played second and peak memory, the player against aplay, at the
#    same time and alternating, start-up apart (playback_cpu.sh).
# 8. The options dialog's opening time, menu command to first paint, with 8
#    drives selected and with 1 (options_open_bench).
# 9. Frames lost and repeated at each of 10 rollovers, the logger's against
#    arecord --max-file-time's file boundaries (continuity.sh).
# 10. The program's start-up to its main window's first paint over 0, 100,000
#    and 1,000,000 logs on a tmpfs, against ls -f | sort (startup_bench).
# 11. The status's input level per recorded second at 44100/16/2, against a
#    plain loop over the same bytes and sox -n stat (input_level.sh).
# 12. The sound input coming back by itself after its server was stopped and
#    started again: the time to audio in the log, and the CPU while retrying
#    against recording, beside arecord, which ends at the failure (reopen.sh).
# 13. A recording resuming by itself: from room coming back on a full drive to
#    the next log, and the CPU while it retries with no sound server against
#    recording, beside arecord, which ends at both (resume.sh).
# 14. The alarms' extra work per recorded second (AlarmRules, InputLevel's
#    second silence level) against the capture's own CPU, peltavox-host's and
#    arecord's, in the same run (alarm_cost.sh).
# 15. An alarm change to its webhook's arrival at a local receiver, the
#    WebhookSender against curl with the same JSON (webhook_latency.sh).
# 16. One hour cut from 61 one-minute logs, veldoran-clip against sox joining
#    and trimming the same files, and a 24-hour clip's peak memory (clip_cut.sh).
# 17. The archive index's cost per recorded second (rows and every minute's
#    loudness) against the capture's own CPU, in the same run (index_cost.sh).
# 18. The web archive over 1,000,000 logs: a click to the first audio bytes,
#    the days and a day's strip, against python3 -m http.server and the sqlite3
#    shell (web_first_audio.sh).
# 19. One hour served as WAV by veldoran-web against python3 -m http.server
#    serving the same bytes: CPU per served second (web_serve_cpu.sh).
# 20. 50 listeners at once, status streams and downloads: veldoran-web's CPU
#    and peak memory (web_listeners.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}
seconds=${1:-60}

"$root/scripts/build.sh" >/dev/null
source "$root/bench/sound.sh"
export XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen
"$build/capture/host/peltavox-host" --register "$build/capture/libpeltavox.so" >/dev/null

VELDORAN_BUILD_DIR="$build" "$root/bench/capture_cpu.sh" "$seconds"
echo
"$build/bench/riff_write_bench" "$work"
echo
"$build/bench/playback_list_bench" "$work"
echo
"$build/bench/rollover_bench" "$work"

# A million logs are made quickly only as empty files in memory: a tmpfs.
shm=$(mktemp -d /dev/shm/veldoran-bench.XXXXXX)
bench_stop_own() { rm -rf "$shm"; }
echo
echo "1,000,000 logs, made as empty files on a tmpfs ($shm):"
"$build/bench/playback_list_bench" "$shm" 1000000
echo
"$build/bench/rollover_bench" "$shm" 1000000

echo
VELDORAN_BUILD_DIR="$build" "$root/bench/bus_roundtrip.sh"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/idle_cpu.sh" "$seconds"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/playback_cpu.sh" "$seconds"
echo
"$build/bench/options_open_bench"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/continuity.sh"
echo
"$build/bench/startup_bench" "$shm" 2>&1 | grep -v propagateSizeHints
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/input_level.sh"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/reopen.sh"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/resume.sh" 5 "$seconds"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/alarm_cost.sh"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/webhook_latency.sh"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/clip_cut.sh"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/index_cost.sh"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/web_first_audio.sh"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/web_serve_cpu.sh"
echo
VELDORAN_BUILD_DIR="$build" "$root/bench/web_listeners.sh"
