# SPDX-License-Identifier: MIT
# Sourced by scripts/run-tests.sh: a virtual X display for tests that need X11.
# Exports DISPLAY; Xvfb picks a free display number itself.
xvfb_display_file="$THRUMLET_TEST_RUN_DIR/xvfb-display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$xvfb_display_file" >/dev/null 2>&1 &
xvfb_pid=$!
service_cleanups+=("kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null")
# Generous: a loaded two-core machine may take a while to start it.
for _ in $(seq 600); do
    [ -s "$xvfb_display_file" ] && break
    sleep 0.05
done
if [ ! -s "$xvfb_display_file" ]; then
    echo "xvfb.sh: Xvfb did not start" >&2
    return 1
fi
export DISPLAY=":$(head -n1 "$xvfb_display_file")"
