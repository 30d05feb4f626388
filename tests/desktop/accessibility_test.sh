#!/usr/bin/env bash
# Runs accessibility_test.py in an X display (Xvfb) and a D-Bus session of its own, where
# the accessibility bus starts on demand. Qt's offscreen platform has no accessibility
# bridge, so the program runs on the X platform there. Exit status 77 (skipped) when a
# tool is missing.
#
#   accessibility_test.sh QUORVANE
set -uo pipefail
here=$(dirname "$0")
for tool in xvfb-run xauth dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "not run: $tool is not installed"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "not run: at-spi2-core is not installed"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "not run: python3-pyatspi is not installed"; exit 77; }
# xvfb-run -a picks a free display number, but two started at the same moment may pick the
# same one: a display that failed to start is tried again.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        dbus-run-session -- /usr/bin/python3 "$here/accessibility_test.py" "$1" >"$log" 2>&1
    status=$?
    grep -q 'Xvfb failed to start' "$log" || break
    sleep "$attempt"
done
cat "$log"
exit "$status"
