#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent, and quick when everything is there already: apt is only asked when
# a package is missing. Run as root (or with sudo available).
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-charts-dev libqt6opengl6-dev
    libasound2-dev libsndfile1-dev
    libgtest-dev libgmock-dev
    pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
    sox libsox-fmt-base
    # The summer-time tests name logs in Europe/London.
    tzdata
    dbus libdbus-1-dev libglib2.0-bin
    # Alarms: journal fields and service notifications (libsystemd), the
    # webhook (libcurl, with the system's certificates), veldoran-web's HTTP
    # and HTTPS (cpp-httplib over OpenSSL, whose TLS version it sets) and the
    # tests' HTTP receivers.
    libsystemd-dev libcurl4-openssl-dev ca-certificates libcpp-httplib-dev libssl-dev
    # The webhook tests make their receiver's certificate with openssl; the
    # webhook benchmark compares with a plain curl POST.
    openssl curl
    # The archive: its index (SQLite), the loudness of each minute (EBU R128),
    # the clips' conversion between formats (libsoxr); the time-stamped test
    # signal is played with libpulse's simple API; sqlite3 lets the tests and
    # an operator look into the index.
    libsqlite3-dev libebur128-dev libsoxr-dev libpulse-dev sqlite3 flac
    # The clock-jump test moves the program's wall clock with libfaketime.
    faketime
    # The Debian package: dpkg-shlibdeps finds its dependencies, with file;
    # desktop-file-validate checks the desktop file it installs, lintian the
    # package, systemd-analyze the user unit.
    dpkg-dev file desktop-file-utils lintian systemd
    # The web page's tests drive a headless Chromium with Selenium (through
    # chromium-driver), read its screenshots with PIL and serve the logger's
    # status on their own session bus with dbus-python (and its GLib loop),
    # all under Debian's own /usr/bin/python3, which the build looks for.
    python3 chromium chromium-driver python3-selenium python3-pil python3-dbus python3-gi
)
# The fuzz build (scripts/fuzz.sh): clang, and libFuzzer with the sanitizer
# runtimes (Debian 12 ships them in libclang-rt-14-dev).
packages+=(clang libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    [[ "$status" == ii* ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "setup: installing ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
