#!/usr/bin/env bash
# The desktop entry and the AppStream description as the desktop's own tools read them:
#
#   metadata_test.sh desktop-entry FILE   desktop-file-validate finds nothing at all, not even a hint
#   metadata_test.sh metainfo FILE        appstreamcli validates it (without the network)
#
# Exit status 77 (skipped) when the tool is not installed.
set -uo pipefail
kind=$1 file=$2
case $kind in
    desktop-entry) tool=(desktop-file-validate "$file") package=desktop-file-utils ;;
    metainfo) tool=(appstreamcli validate --no-net --pedantic "$file") package=appstream ;;
    *) echo "unknown kind $kind" >&2; exit 2 ;;
esac
if ! command -v "${tool[0]}" >/dev/null; then
    echo "not run: ${tool[0]} is not installed (Debian package ${package})"
    exit 77
fi
report=$("${tool[@]}" 2>&1)
status=$?
echo "$report"
[ "$status" -eq 0 ] || { echo "FAILED: ${tool[0]} exited with $status"; exit 1; }
# desktop-file-validate exits 0 on hints; every line it prints is a finding. appstreamcli's
# findings start with a letter and a colon (E:, W:, I:, P:).
findings=$report
[ "$kind" = metainfo ] && findings=$(grep '^[EWIP]: ' <<<"$report")
if [ -n "$findings" ]; then
    echo "FAILED: ${tool[0]} reported findings"
    exit 1
fi
