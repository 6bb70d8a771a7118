#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wake-ups and resident memory of the idle desktop app, on a private Xvfb display with a tray,
# a session bus and a sound server of their own (tests/services/) and a thrumlet-server on
# loopback. Phases:
#   closed             one paired code, the menu window not opened since the start (each app
#                      gets 30 s after connecting, for what its start leaves behind)
#   open               the same app with the menu window open, from 5 s after the click; first
#                      the click-to-painted time
#   closed after open  the window closed again, measured once the views have been released
#   nine codes         a fresh app with nine paired codes, the window never opened
#   bench/idle_desktop_app.sh [build-dir] [seconds]     (defaults: build/release, 60)
# Wake-ups are perf's context switches of all the app's threads, those that end during the
# window included; the per-thread lines come from /proc and show only threads alive at both
# ends. Resident memory is split into anonymous pages (the app's own heap and stacks) and pages
# of mapped files (mostly the shared libraries' code, shared with other processes that use
# them). The click-to-painted time needs bench/thrumlet-first-paint in the build (configure
# with -DTHRUMLET_BUILD_BENCH=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-60}
# How long after closing the window the bench waits before measuring it closed again; longer
# than the app keeps its views.
released_after=${THRUMLET_BENCH_RELEASE_WAIT:-40}
app=$build/src/main/thrumlet
server=$build/server/thrumlet-server
first_paint=$build/bench/thrumlet-first-paint
command -v perf >/dev/null || { echo "perf is missing (Debian package linux-perf)" >&2; exit 1; }

export THRUMLET_TEST_RUN_DIR
THRUMLET_TEST_RUN_DIR=$(mktemp -d /tmp/thrumlet-idle.XXXXXX)
work=$THRUMLET_TEST_RUN_DIR
service_cleanups=()
cleanup() {
    for ((i = ${#service_cleanups[@]} - 1; i >= 0; i--)); do eval "${service_cleanups[i]}" || true; done
    rm -rf "$work"
}
trap cleanup EXIT
for service in xvfb dbus pulseaudio; do
    # shellcheck source=/dev/null
    source "tests/services/$service.sh"
done
export DBUS_SESSION_BUS_ADDRESS=${THRUMLET_TEST_DBUS_ADDRESS:-unix:path=/nonexistent}
[ -z "${THRUMLET_TEST_PULSE_SERVER:-}" ] || export PULSE_SERVER=$THRUMLET_TEST_PULSE_SERVER
trayer --edge top --align right --width 10 --height 24 --SetDockType true >/dev/null 2>&1 &
service_cleanups+=("kill $! 2>/dev/null")

"$server" --listen 127.0.0.1:0 --data "$work/server" --key bench-key >"$work/server.log" 2>&1 &
service_cleanups+=("kill $! 2>/dev/null")
for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; sleep 0.05; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")

app_pid=
# A configuration home with `1` or more paired codes; the welcome was shown on an earlier start.
start_app() {
    local codes=$1 home=$work/config-$1 people=
    mkdir -p "$home/thrumlet"
    printf 'url=http://127.0.0.1:%s\nkey=bench-key\n' "$port" >"$home/thrumlet/backend.conf"
    # Nothing but loopback: the update check goes to a closed local port.
    printf 'feed=http://127.0.0.1:9/latest.json\n' >"$home/thrumlet/updates.conf"
    for ((n = 1; n <= codes; n++)); do people+="${people:+,}{\\\"code\\\":\\\"BENCH$n\\\"}"; done
    printf '[General]\npeople="@ByteArray([%s])"\nloginItemOffered=true\nwelcomeShown=true\n' \
        "$people" >"$home/thrumlet/thrumlet.conf"
    XDG_CONFIG_HOME=$home "$app" >"$work/app-$codes.log" 2>&1 &
    app_pid=$!
    service_cleanups+=("kill $app_pid 2>/dev/null")
    for _ in $(seq 200); do
        [ "$(ss -Htn state established "( dport = :$port )" | wc -l)" -ge "$codes" ] && break
        sleep 0.05
    done
    if [ "$(ss -Htn state established "( dport = :$port )" | wc -l)" -lt "$codes" ]; then
        echo "the app did not connect all $codes codes:" >&2
        cat "$work/app-$codes.log" >&2
        exit 1
    fi
    # What the start leaves behind (answers to the first calls, idle HTTP connections) settles.
    sleep 30
}

thread_switches() {
    for task in /proc/"$app_pid"/task/*; do
        printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
            "$(awk '/ctxt_switches/ {s += $2} END {print s}' "$task/status")"
    done | sort
}

measure() {
    local phase=$1
    thread_switches >"$work/before"
    perf stat -x, -e context-switches,task-clock -p "$app_pid" -- sleep "$seconds" 2>"$work/perf"
    thread_switches >"$work/after"
    local switches clock
    switches=$(awk -F, '$3 == "context-switches" {print ($1 ~ /^[0-9]+$/) ? $1 : 0}' "$work/perf")
    clock=$(awk -F, '$3 == "task-clock" {print ($1 ~ /^[0-9.]+$/) ? $1 : 0}' "$work/perf")
    printf '%-18s %9d %7.3f %7.1f %13.1f %10.1f %10.1f %8d\n' "$phase" "$switches" \
        "$(awk -v n="$switches" -v s="$seconds" 'BEGIN {print n / s}')" "$clock" \
        "$(awk '/VmRSS/ {print $2 / 1024}' /proc/"$app_pid"/status)" \
        "$(awk '/RssAnon/ {print $2 / 1024}' /proc/"$app_pid"/status)" \
        "$(awk '/RssFile/ {print $2 / 1024}' /proc/"$app_pid"/status)" \
        "$(ls /proc/"$app_pid"/task | wc -l)"
    # Which threads woke: name and count, for the threads alive at both ends.
    join "$work/before" "$work/after" | awk '{n = $5 - $3; if (n > 0) printf "    %s %d", $2, n} END {print ""}'
}

# Window by window: with pipefail a loop's last failed test, or a reader that stops early,
# would fail the whole pipeline, whatever matched before.
window_size() { xdotool getwindowgeometry "$1" | awk '/Geometry/ {print $2}'; }
tray_icon_centre() {
    local w
    for w in $(xdotool search --classname thrumlet); do
        if [ "$(window_size "$w")" = 22x22 ]; then
            eval "$(xdotool getwindowgeometry --shell "$w")"
            echo "$((X + 11)) $((Y + 11))"
            return
        fi
    done
}
menu_shown() {
    local w
    for w in $(xdotool search --onlyvisible --name '^Thrumlet$' 2>/dev/null); do
        [ "$(window_size "$w" | cut -dx -f1)" = 360 ] && return 0
    done
    return 1
}
# Clicks the tray heart and prints how long the window took to show it painted.
open_menu() {
    local at
    at=$(tray_icon_centre)
    if [ -x "$first_paint" ]; then
        # shellcheck disable=SC2086
        "$first_paint" $at Thrumlet 360 5000
    else
        # shellcheck disable=SC2086
        xdotool mousemove $at click 1
        echo "(no $first_paint)"
    fi
    for _ in $(seq 100); do menu_shown && return; sleep 0.05; done
    echo "the menu window did not open" >&2
    exit 1
}
close_menu() {
    # shellcheck disable=SC2046
    xdotool mousemove $(tray_icon_centre) click 1
    for _ in $(seq 100); do menu_shown || return 0; sleep 0.05; done
    echo "the menu window did not close" >&2
    exit 1
}

echo "load: $(uptime | sed 's/.*load average: //')"
printf '%-18s %9s %7s %7s %13s %10s %10s %8s\n' phase wake-ups "per s" "CPU ms" "resident MiB" "anon MiB" "file MiB" threads
start_app 1
measure closed
echo "click to painted, first open: $(open_menu) ms"
# What the first showing starts (fonts, shapes on Qt's pooled threads) settles first.
sleep 5
measure open
close_menu
sleep "$released_after"
measure "closed after open"
echo "click to painted, after the release: $(open_menu) ms"
close_menu
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true

start_app 9
measure "nine codes"
echo "load: $(uptime | sed 's/.*load average: //')"
