#!/usr/bin/env bash
# Sets up, builds, registers the capture control and records 10 seconds from the
# default sound input through the test container into a WAV file.
#   scripts/record-demo.sh [OUTPUT.wav]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELDORAN_BUILD_DIR:-$root/build}

source "$root/scripts/prepare-run.sh"

output=${1:-$PWD/veldoran-$(date +%Y%m%d-%H%M%S).wav}
"$host" set FileName="$output" set SamplesPerSec=44100 set BitsPerSample=16 set Channels=2 set BufferSize=20000 \
    call RecordStart wait 10 call RecordStop wait 0.2
echo "run: recorded 10 s of 44100 Hz 16-bit stereo to $output"
