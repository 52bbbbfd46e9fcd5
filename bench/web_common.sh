# Sourced by the web archive's benchmarks (bench/web_*.sh, with `root` and
# `build` set): what they share to build, make an archive, run veldoran-web
# and the plain server it is set against, fetch from them, and read what a
# server process has cost.
#
# web_setup gives the run a work folder of its own ($work) with a private
# home, settings and data folder, drive C: mapped to $work/drive-C and
# selected, and TZ=UTC (the logs' names and the times asked are then the same
# clock). Every process started through web_spawn is stopped by its pid, and
# $work removed, when the script exits.

web=$build/web/app/veldoran-web
clip=$build/archive/clip/app/veldoran-clip
web_archive=$build/bench/web_archive
web_status=$build/bench/web_status_bench
python=${PYTHON:-$(command -v /usr/bin/python3 || command -v python3 || true)}
ticks_per_second=$(getconf CLK_TCK)

# web_build: configures the build and builds what the benchmarks run.
web_build() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
    cmake --build "$build" --target veldoran-web veldoran-clip web_archive web_status_bench -j4 >/dev/null
    local tool
    for tool in curl taskset "$python"; do
        command -v "$tool" >/dev/null || { echo "web benchmark: $tool is not installed" >&2; exit 1; }
    done
}

web_pids=()
web_cleanup() {
    local pid
    # A stopped process's status is no failure of the script's.
    for pid in "${web_pids[@]}"; do
        { kill "$pid" && wait "$pid"; } 2>/dev/null || true
    done
    [[ -z "${work:-}" ]] || rm -rf "$work"
}

web_setup() {
    work=$(mktemp -d)
    trap web_cleanup EXIT
    export TZ=UTC HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
    export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
    unset DISPLAY WAYLAND_DISPLAY
    mkdir -p "$XDG_CONFIG_HOME/Veldoran" "$XDG_DATA_HOME/veldoran" "$XDG_RUNTIME_DIR" "$work/drive-C/Veldoran Log Data"
    chmod 700 "$XDG_RUNTIME_DIR"
    logs=$work/drive-C/Veldoran\ Log\ Data
    index=$XDG_DATA_HOME/veldoran/archive.db
    printf 'C=%s\n' "$work/drive-C" >"$XDG_CONFIG_HOME/Veldoran/drives.ini"
    printf '[GoodDrives]\nDrive0=C:\n' >"$XDG_CONFIG_HOME/Veldoran/Veldoran.ini"
}

# web_make_archive LOGS RATE BITS CHANNELS SPANS SEED: the index of LOGS
# one-minute logs and the files of SPANS hours of them (bench/web_archive.cpp);
# the spans' first times ("YYYY-MM-DD HH:MM:SS") in the array `spans`.
web_make_archive() {
    "$web_archive" "$index" "$logs" "$@" >"$work/archive.out" || exit 1
    mapfile -t spans < <(sed -n 's/^span //p' "$work/archive.out")
    grep '^made' "$work/archive.out"
}

# web_spawn OUT ERR COMMAND...: starts COMMAND in the background, stopped at
# the exit; its pid in $spawned.
web_spawn() {
    local out=$1 err=$2
    shift 2
    "$@" >"$out" 2>"$err" &
    spawned=$!
    web_pids+=("$spawned")
}

# wait_for FILE PATTERN WHAT: waits up to 20 s for a line of FILE to match.
wait_for() {
    local i
    for ((i = 0; i < 400; ++i)); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "web benchmark: $3 did not start: $(cat "$1" "${1%.out}.err" 2>/dev/null)" >&2
    exit 1
}

# web_start CPUS [OPTION...]: veldoran-web on a free port, held to CPUS
# (taskset); its address in $web_url, its pid in $web_pid, the access token's
# header in the file $auth (curl -H @"$auth", so the token is on no command
# line).
web_start() {
    local cpus=$1
    shift
    auth=$work/auth
    [[ -s "$auth" ]] || printf 'Authorization: Bearer %s\n' "$("$web" --show-token)" >"$auth"
    web_spawn "$work/web.out" "$work/web.err" taskset -c "$cpus" "$web" --listen 127.0.0.1:0 "$@"
    web_pid=$spawned
    wait_for "$work/web.out" "serving the archive at" veldoran-web
    web_url=$(sed -n 's|.* at \(http://[^ ]*\)/$|\1|p' "$work/web.out")
}

# plain_start CPUS FOLDER: python3 -m http.server serving FOLDER, held to CPUS;
# $plain_url, $plain_pid.
plain_start() {
    web_spawn "$work/plain.out" "$work/plain.err" taskset -c "$1" "$python" -u -m http.server 0 \
        --bind 127.0.0.1 --directory "$2"
    plain_pid=$spawned
    wait_for "$work/plain.out" "Serving HTTP" "python3 -m http.server"
    plain_url=http://127.0.0.1:$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/plain.out")
}

# web_stop PID: SIGTERM, and waits for it.
web_stop() {
    { kill -TERM "$1" && wait "$1"; } 2>/dev/null || true
}

# cpu_seconds PID: user + system time of the whole process so far (threads that
# have ended included), from /proc/PID/stat.
cpu_seconds() {
    sed 's/^.*) //' "/proc/$1/stat" | awk -v hz="$ticks_per_second" '{ printf "%.2f\n", ($12 + $13) / hz }'
}

# peak_mb PID: the process's peak resident memory (VmHWM) in MB.
peak_mb() {
    awk '/^VmHWM:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status"
}

# clip_to FILE FROM TO: the clip veldoran-clip writes for the range (its exit
# status 3, a clip with gaps, is a clip too).
clip_to() {
    local status=0
    "$clip" --output "$@" >/dev/null 2>"$work/clip.err" || status=$?
    ((status == 0 || status == 3)) || { echo "web benchmark: veldoran-clip: $(cat "$work/clip.err")" >&2; exit 1; }
}

# utc_iso "YYYY-MM-DD HH:MM:SS" (local): the time as the page sends it.
utc_iso() {
    date -u -d "@$(date -d "$1" +%s)" +%Y-%m-%dT%H:%M:%S.000Z
}

# spread FILE COLUMN: "median max" of a column of seconds, in ms.
spread() {
    sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.1f %.1f\n", 1000 * m, 1000 * v[NR] }'
}

# codes FILE: the HTTP status codes of its first column with their counts
# ("206 x20").
codes() {
    awk '{ n[$1]++ } END { for (c in n) printf "%s%s x%d", sep, c, n[c]; sep = ", " }' "$1"
}

# fetch URL [CURL OPTION...]: one request with the token, curl held to
# $client_cpus (all by default); prints "code time_to_first_byte time_total
# bytes".
fetch() {
    local url=$1
    shift
    taskset -c "${client_cpus:-0-$(($(nproc) - 1))}" curl -s -o /dev/null -H @"$auth" -w '%{http_code} %{time_starttransfer} %{time_total} %{size_download}\n' "$@" "$url"
}
