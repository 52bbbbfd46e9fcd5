# Sourced by the benchmark scripts (with `root` and `work` set): a private sound
# server in $work/sound unless PULSE_SERVER names one already, and
# stop_sound_server to stop it again (it does nothing for one named from outside).

started_server=
if [[ -z "${PULSE_SERVER:-}" ]]; then
    mkdir -p "$work/sound"
    eval "$("$root/scripts/sound-server.sh" start "$work/sound")"
    started_server=1
fi

stop_sound_server() {
    if [[ -n "$started_server" ]]; then
        "$root/scripts/sound-server.sh" stop "$work/sound"
    fi
}
