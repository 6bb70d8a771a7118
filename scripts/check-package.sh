#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release .deb, holds it to Debian's and the software centres' checks (lintian,
# appstreamcli, desktop-file-validate), installs it as a user would and tries what it
# installed: the tool modes, every file where the system looks for it, and the app itself on
# an X display with a tray.
#   scripts/check-package.sh
# As root (CI) the package is installed on this machine with apt and purged afterwards;
# otherwise it is unpacked into a scratch root, and apt only checks that it could install.
# Needs DISPLAY to reach an X server (tests/services/xvfb.sh starts one).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/thrumlet_*.deb
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls "$PWD"/build/release/thrumlet_*.deb)
app_id=app.thrumlet.Thrumlet

fail() {
    echo "check-package: $*" >&2
    exit 1
}

echo "check-package: lintian"
lintian --fail-on error,warning "$deb"
echo "check-package: appstreamcli, desktop-file-validate"
appstreamcli validate --no-net "build/release/packaging/$app_id.metainfo.xml"
desktop-file-validate "packaging/$app_id.desktop"

scratch=$(mktemp -d /tmp/thrumlet-package.XXXXXX)
cleanup_steps=("rm -rf '$scratch'")
cleanup() {
    for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
}
trap cleanup EXIT
if [ "$(id -u)" -eq 0 ]; then
    root=""
    # What the package recommends (the GNOME tray extension) would pull in a whole desktop.
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >/dev/null
    cleanup_steps+=("DEBIAN_FRONTEND=noninteractive apt-get purge -y -q thrumlet >/dev/null")
    dpkg -s thrumlet | grep -q '^Status: install ok installed' || fail "dpkg does not list thrumlet"
else
    root="$scratch/root"
    apt-get install --simulate -q --no-install-recommends "$deb" >/dev/null ||
        fail "apt could not install $deb"
    dpkg-deb -x "$deb" "$root"
fi

echo "check-package: installed files"
for file in \
    usr/bin/thrumlet \
    usr/bin/thrumlet-server \
    "usr/lib/$(gcc -print-multiarch)/thrumlet/thrumlet-views.so" \
    "usr/share/applications/$app_id.desktop" \
    usr/share/icons/hicolor/scalable/apps/thrumlet.svg \
    usr/share/icons/hicolor/scalable/status/thrumlet-heart-symbolic.svg \
    usr/share/icons/hicolor/scalable/status/thrumlet-heart-received.svg \
    "usr/share/metainfo/$app_id.metainfo.xml" \
    usr/share/man/man1/thrumlet.1.gz \
    usr/share/man/man1/thrumlet-server.1.gz \
    usr/share/doc/thrumlet/copyright \
    usr/share/doc/thrumlet/changelog.gz \
    usr/share/thrumlet/thrumlet-autostart.desktop \
    lib/udev/rules.d/70-thrumlet-touchpad.rules \
    lib/systemd/user/thrumlet-server.service; do
    [ -s "$root/$file" ] || fail "missing /$file"
done
zcat "$root/usr/share/man/man1/thrumlet.1.gz" | grep -q '^\.SH FILES' || fail "thrumlet(1) has no FILES"
zcat "$root/usr/share/man/man1/thrumlet-server.1.gz" | grep -qF -- '\-\-database' ||
    fail "thrumlet-server(1) lacks its options"

echo "check-package: tool modes"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
[ "$("$root/usr/bin/thrumlet" --selftest)" = "selftest ok" ] || fail "thrumlet --selftest"
# The windows come from the private module: a picture of the menu window needs it loaded.
"$root/usr/bin/thrumlet" --snapshot "$scratch/menu.png"
[ -s "$scratch/menu.png" ] || fail "thrumlet --snapshot drew nothing (the views' module)"
version=$(sed -n 's/^project(thrumlet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$("$root/usr/bin/thrumlet-server" --version)" = "thrumlet-server $version" ] ||
    fail "thrumlet-server --version"

echo "check-package: the installed app in a tray"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY for the tray check"
trayer --edge top --align right --width 10 --height 24 --SetDockType true >/dev/null 2>&1 &
trayer_pid=$!
cleanup_steps+=("kill $trayer_pid")
"$root/usr/bin/thrumlet" >"$scratch/app.log" 2>&1 &
app_pid=$!
cleanup_steps+=("kill $app_pid")
tray_icon() {
    local id geometry
    for id in $(xdotool search --name '^Thrumlet$' 2>/dev/null); do
        geometry=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
        read -r width height <<<"$geometry"
        if [ "${width:-0}" -gt 0 ] && [ "$width" -lt 64 ] && [ "$height" -lt 64 ]; then return 0; fi
    done
    return 1
}
for _ in $(seq 150); do
    tray_icon && break
    kill -0 "$app_pid" 2>/dev/null || { cat "$scratch/app.log" >&2; fail "the app exited"; }
    sleep 0.1
done
tray_icon || { cat "$scratch/app.log" >&2; fail "no heart in the tray"; }
echo "check-package: ok ($deb)"
