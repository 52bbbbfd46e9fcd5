# Sourced by run.sh and record-demo.sh (with `root` and `build` set): sets up,
# builds, registers the capture control, and gives a machine with no sound input
# (a server, a container) the project's private sound server, whose input is
# silent, so the job still runs. Defines `host`, the test container.

"$root/scripts/setup.sh"
# Only what is run: the programs, the control and its windows (loaded from
# beside it). The tests are test.sh's to build, in the same tree.
VELDORAN_BUILD_TARGETS="veldoran veldoran-dde veldoran-web peltavox-host peltavox peltavox_windows" "$root/scripts/build.sh"

host="$build/capture/host/peltavox-host"
result=$("$host" --register "$build/capture/libpeltavox.so")
if [[ "$result" != 0x00000000 ]]; then
    echo "run: registering the capture control failed: $result" >&2
    exit 1
fi

if ! timeout 5 arecord -q -D default -f S16_LE -r 8000 -c 1 -d 1 /dev/null 2>/dev/null; then
    echo "run: this machine has no sound input; starting the project's private sound server (its input is silent)"
    server_dir=$(mktemp -d)
    eval "$("$root/scripts/sound-server.sh" start "$server_dir")"
    trap '"$root/scripts/sound-server.sh" stop "$server_dir"; rm -rf "$server_dir"' EXIT
fi
