#!/bin/sh
# A private PulseAudio server for tests, kept entirely inside one folder.
#
#   sound-server.sh start DIR   starts it and prints `export` lines for eval:
#                               PULSE_SERVER, PULSE_RUNTIME_PATH and
#                               VELDORAN_SOUND_SERVER_PID
#   sound-server.sh stop DIR    stops the server started in DIR
#
# Usage:  eval "$(scripts/sound-server.sh start /tmp/sound)" ... ;
#         scripts/sound-server.sh stop /tmp/sound
#
# The server has a null sink and a null source (44100 Hz, 2 channels, s16le) as
# its defaults, so ALSA's "pulse" device can play and capture with no hardware.
# The source is bounded to 20 ms of latency (a null sink's monitor, idle, runs
# in blocks of up to 2 s, which delays the start of a capture by as much). It
# listens only on a socket in DIR, with anonymous access, and its HOME, XDG
# folders and runtime folder all lie in DIR, so it never reads or changes the
# user's own sound setup. It works as root and as a normal user, with no
# session bus or systemd.

set -eu

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}

[ $# -eq 2 ] || usage
command=$1
case $2 in
    *[[:space:]]* | *\'*)
        # A server address is a list split at white space, and the export lines
        # quote with single quotes.
        echo "sound-server: DIR must not contain white space or quotes: $2" >&2
        exit 2 ;;
esac
mkdir -p "$2"
dir=$(cd "$2" && pwd)
pidfile=$dir/server.pid
logfile=$dir/server.log
errfile=$dir/server.err
socket=$dir/native

# True when PID is a live pulseaudio started with this folder's script, so a
# recycled pid is never killed.
is_our_server() {
    [ -r "/proc/$1/cmdline" ] || return 1
    cmdline=$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null) || return 1
    case $cmdline in
        *pulseaudio*" $dir/server.pa "*) return 0 ;;
        *) return 1 ;;
    esac
}

# True while PID runs (a process that has exited but is not yet reaped does not).
is_running() {
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

start_server() {
    if [ -f "$pidfile" ] && is_our_server "$(cat "$pidfile")"; then
        echo "sound-server: a server is already running in $dir (pid $(cat "$pidfile"))" >&2
        exit 1
    fi
    command -v pulseaudio >/dev/null || { echo "sound-server: pulseaudio is not installed" >&2; exit 1; }
    command -v pactl >/dev/null || { echo "sound-server: pactl (pulseaudio-utils) is not installed" >&2; exit 1; }

    mkdir -p "$dir/home" "$dir/config" "$dir/state" "$dir/runtime"
    chmod 700 "$dir/runtime"
    rm -f "$socket" "$logfile" "$errfile" "$pidfile"

    cat >"$dir/server.pa" <<EOF
load-module module-null-sink sink_name=veldoran_output rate=44100 channels=2 format=s16le
load-module module-null-source source_name=veldoran_input rate=44100 channels=2 format=s16le max_latency_msec=20
set-default-sink veldoran_output
set-default-source veldoran_input
load-module module-native-protocol-unix auth-anonymous=1 socket="$socket"
EOF

    # The server's environment points only into DIR. Its standard streams are
    # detached from ours (so `eval "$(... start ...)"` does not wait for the
    # server to exit); what it says before its log is open goes to server.err.
    # A session of its own: Ctrl-C in the terminal stops the program that
    # records from it, not the server under it (which is stopped by its pid).
    HOME=$dir/home XDG_CONFIG_HOME=$dir/config XDG_STATE_HOME=$dir/state \
    XDG_RUNTIME_DIR=$dir/runtime PULSE_RUNTIME_PATH=$dir/runtime \
    PULSE_STATE_PATH=$dir/state PULSE_SERVER=unix:$socket \
        setsid pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 \
            --disallow-exit --use-pid-file=no --enable-memfd=no \
            --log-target="file:$logfile" </dev/null >"$errfile" 2>&1 &
    pid=$!
    echo "$pid" >"$pidfile"

    # Ready once it answers on its socket; usually about 0.1 s.
    tries=0
    until PULSE_SERVER=unix:$socket HOME=$dir/home XDG_CONFIG_HOME=$dir/config \
            XDG_RUNTIME_DIR=$dir/runtime pactl info >/dev/null 2>&1; do
        tries=$((tries + 1))
        # Not is_our_server: until the child has exec'd, its command line is ours.
        if ! is_running "$pid" || [ "$tries" -ge 50 ]; then
            echo "sound-server: the server did not start; its output and the end of its log:" >&2
            cat "$errfile" >&2 2>/dev/null || true
            tail -n 20 "$logfile" >&2 2>/dev/null || true
            kill "$pid" 2>/dev/null || true
            rm -f "$pidfile"
            exit 1
        fi
        sleep 0.1
    done

    echo "export PULSE_SERVER='unix:$socket'"
    echo "export PULSE_RUNTIME_PATH='$dir/runtime'"
    echo "export VELDORAN_SOUND_SERVER_PID='$pid'"
}

stop_server() {
    [ -f "$pidfile" ] || { echo "sound-server: no server was started in $dir" >&2; exit 0; }
    pid=$(cat "$pidfile")
    if is_our_server "$pid"; then
        kill "$pid" 2>/dev/null || true
        tries=0
        while is_our_server "$pid" && [ "$tries" -lt 20 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        if is_our_server "$pid"; then
            kill -9 "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$pidfile" "$socket"
}

case $command in
    start) start_server ;;
    stop) stop_server ;;
    *) usage ;;
esac
