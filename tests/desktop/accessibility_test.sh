#!/usr/bin/env bash
# Runs accessibility_test.py in an X display (Xvfb) and a D-Bus session of its own, where
# the accessibility bus starts on demand. Qt's offscreen platform has no accessibility
# bridge, so the program runs on the X platform there. Exit status 77 (skipped) when a
# tool is missing.
#
#   accessibility_test.sh QUORVANE
set -uo pipefail
here=$(dirname "$0")
for tool in Xvfb dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "not run: $tool is not installed"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "not run: at-spi2-core is not installed"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "not run: python3-pyatspi is not installed"; exit 77; }

# Xvfb picks a free display number itself and writes it to -displayfd once it accepts
# clients. Choosing the number here instead (as xvfb-run -a does) races with any other
# X server starting at the same moment: two runs once took the same number and one test
# talked to a display that then went away. -noreset: by default the server resets when its
# last client leaves, and the accessibility bus launcher connects and leaves just as the
# program starts, whose connection then fails now and then on a loaded machine.
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if ! [ -s "$work/display" ]; then
    echo "FAILED: Xvfb did not start"
    cat "$work/xvfb.log"
    exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")" \
    dbus-run-session -- /usr/bin/python3 "$here/accessibility_test.py" "$1"
