#!/usr/bin/env bash
# Sets up, builds, registers the capture control and records 10 seconds from the
# default sound input through the test container into a WAV file.
#   scripts/run.sh [OUTPUT.wav]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

host="$build/capture/host/peltavox-host"
library="$build/capture/libpeltavox.so"
result=$("$host" --register "$library")
if [[ "$result" != 0x00000000 ]]; then
    echo "run: registering $library failed: $result" >&2
    exit 1
fi

# A machine with no sound input (a server, a container) still runs the job: the
# project's private sound server gives it an input, which carries silence.
if ! timeout 5 arecord -q -D default -f S16_LE -r 8000 -c 1 -d 1 /dev/null 2>/dev/null; then
    echo "run: this machine has no sound input; starting the project's private sound server (its input is silent)"
    server_dir=$(mktemp -d)
    eval "$("$root/scripts/sound-server.sh" start "$server_dir")"
    trap '"$root/scripts/sound-server.sh" stop "$server_dir"; rm -rf "$server_dir"' EXIT
fi

output=${1:-$PWD/veldoran-$(date +%Y%m%d-%H%M%S).wav}
"$host" set FileName="$output" set SamplesPerSec=44100 set BitsPerSample=16 set Channels=2 set BufferSize=20000 \
    call RecordStart wait 10 call RecordStop wait 0.2
echo "run: recorded 10 s of 44100 Hz 16-bit stereo to $output"
