# Sourced by the test scripts (with $root set): the tests never see the
# developer's own desktop, audio or settings. Starts a private sound server and
# makes a private HOME and XDG folders in a temporary folder, $work, which goes
# (server stopped by its pid) when the sourcing script exits.

work=$(mktemp -d)
cleanup() {
    "$root/scripts/sound-server.sh" stop "$work/sound" || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/sound"
eval "$("$root/scripts/sound-server.sh" start "$work/sound")"

export QT_QPA_PLATFORM=offscreen
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
