# Sourced by the benchmark scripts (with `root` set): a work folder of the
# run's own in $work, a private sound server in $work/sound unless PULSE_SERVER
# names one already, and both taken down when the script exits. A script that
# starts processes of its own stops them by defining bench_stop_own before it
# exits (it runs first).

work=$(mktemp -d)
started_server=
if [[ -z "${PULSE_SERVER:-}" ]]; then
    mkdir -p "$work/sound"
    eval "$("$root/scripts/sound-server.sh" start "$work/sound")"
    started_server=1
fi

bench_stop_own() { :; }
bench_cleanup() {
    bench_stop_own
    # A server named from outside is left running.
    if [[ -n "$started_server" ]]; then
        "$root/scripts/sound-server.sh" stop "$work/sound"
    fi
    rm -rf "$work"
}
trap bench_cleanup EXIT
