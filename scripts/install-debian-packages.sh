#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian 12 package the app, the server, the tests and the benchmarks use.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # fuzz targets: clang with libFuzzer and its sanitizer runtimes, symbols for their reports
  clang-14 libclang-rt-14-dev llvm-14
  googletest libgtest-dev libgmock-dev
  # app
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtqml qml6-module-qtquick qml6-module-qtqml-workerscript qml6-module-qtquick-window
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
  qml6-module-qtquick-shapes qml6-module-qttest qml6-module-qtquick-dialogs
  libqt6svg6 qt6-svg-dev qt6-qpa-plugins
  # translations: qt_add_translations (qt6-tools-dev), lupdate and lrelease (qt6-l10n-tools),
  # Qt's own catalogues (qt6-translations-l10n)
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libudev-dev libevdev-dev libx11-dev libxcb1-dev libxss-dev libxi-dev libxext-dev libpulse-dev
  # the invitation's QR code, and the reader its test decodes it with
  libqrencode-dev zbar-tools
  fonts-quicksand fonts-material-design-icons-iconfont fonts-noto-color-emoji fonts-dejavu-core
  # server
  libboost1.74-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libhiredis-dev
  # package checks
  lintian appstream desktop-file-utils help2man
  # test peers and desktop for end-to-end tests
  postgresql-15 redis-server xvfb xdotool x11-utils x11-xserver-utils trayer dbus dbus-x11
  # real desktop panels for the tray tests (each hosts both tray protocols)
  xfce4-panel lxqt-panel
  openssl caddy
  # the phone companion page, driven headless through the DevTools protocol, beside the
  # desktop app, whose windows the test reads over the accessibility bus
  chromium at-spi2-core
  pulseaudio pulseaudio-utils
  # the idle benchmark of the desktop app: wake-ups and the click-to-painted helper
  linux-perf libxtst-dev
)
# The conformance tests need Node.js and npm; keep a Node.js that is already there.
if ! command -v npm >/dev/null 2>&1; then packages+=(nodejs npm); fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${packages[@]}"

# Peers for the server benchmark: bench/peers.sh starts them on loopback ports of its own, so
# their system services are kept from starting (nginx's default site would listen on port 80).
peers=(mosquitto nginx-light libnginx-mod-nchan)
if ! dpkg -s "${peers[@]}" >/dev/null 2>&1; then
    policy=/usr/sbin/policy-rc.d
    own_policy=
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
        "${sudo_cmd[@]}" chmod 755 "$policy"
        own_policy=yes
    fi
    status=0
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${peers[@]}" || status=$?
    if [ -n "$own_policy" ]; then "${sudo_cmd[@]}" rm -f "$policy"; fi
    [ "$status" -eq 0 ] || exit "$status"
    if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
        "${sudo_cmd[@]}" systemctl disable --now mosquitto nginx >/dev/null 2>&1 || true
    fi
fi
