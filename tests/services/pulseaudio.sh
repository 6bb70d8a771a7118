# SPDX-License-Identifier: MIT
# Sourced by scripts/run-tests.sh: a PulseAudio of its own with one null sink, "test", whose
# monitor tests record. Exports THRUMLET_TEST_PULSE_SERVER; tests that play set PULSE_SERVER
# to it, the user's own sound server is never touched. PulseAudio warns when run as root and
# carries on, which is what a CI machine does.
if command -v pulseaudio >/dev/null 2>&1; then
    pulse_home="$THRUMLET_TEST_RUN_DIR/pulse-home"
    mkdir -p "$pulse_home/runtime"
    chmod 700 "$pulse_home/runtime"
    HOME="$pulse_home" XDG_RUNTIME_DIR="$pulse_home/runtime" XDG_CONFIG_HOME="$pulse_home/config" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --load=module-native-protocol-unix --load="module-null-sink sink_name=test norewinds=1" \
        >"$pulse_home/log" 2>&1 &
    pulse_pid=$!
    service_cleanups+=("kill $pulse_pid 2>/dev/null; wait $pulse_pid 2>/dev/null")
    pulse_socket="$pulse_home/runtime/pulse/native"
    for _ in $(seq 600); do
        [ -S "$pulse_socket" ] && PULSE_SERVER="unix:$pulse_socket" pactl info >/dev/null 2>&1 && break
        sleep 0.05
    done
    if PULSE_SERVER="unix:$pulse_socket" pactl info >/dev/null 2>&1; then
        export THRUMLET_TEST_PULSE_SERVER="unix:$pulse_socket"
    else
        echo "pulseaudio.sh: PulseAudio did not start:" >&2
        cat "$pulse_home/log" >&2
    fi
fi
