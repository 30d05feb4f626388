#!/usr/bin/env bash
# farm/local/poster.sh: a poster in 4 parts, 2 at a time, joined, is the one-process
# poster; a part removed afterwards is made again alone by the next run.
#
#   local_test.sh QUORVANE_BATCH SOURCE_DIR
set -uo pipefail
batch=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
view=(--size 120x80 --centre -0.5,0 --amplification 2 --threads 1)
export QUORVANE_BATCH=$batch
"$batch" poster "${view[@]}" whole.png 2>/dev/null || { echo "FAILED the one-process poster"; exit 1; }
"$source/farm/local/poster.sh" -j 2 4 p.png "${view[@]}" 2>/dev/null || { echo "FAILED the run in parts"; exit 1; }
cmp p.png whole.png || { echo "FAILED the joined poster differs"; exit 1; }
rm p.png.part-3-of-4 p.png
again=$("$source/farm/local/poster.sh" 4 p.png "${view[@]}" 2>&1)
cmp p.png whole.png || { echo "FAILED the second run's poster differs"; exit 1; }
[ "$(grep -c 'Part .* written' <<<"$again")" = 1 ] || { echo "FAILED the second run made more than the missing part: $again"; exit 1; }
echo "ok 4 parts on one machine join to the one-process poster; a missing part is made again alone"
