#!/usr/bin/env bash
# Writes golden pictures again from the quorvane-batch of a build:
#
#     tests/golden/regenerate.sh [-b BUILD_DIR] [NAME...]
#
# runs tests/golden/pictures/NAME.txt (every script there when no NAME is given) in an empty
# directory and copies the picture it names on its "# picture: " line to
# tests/golden/pictures/NAME.bmp. BUILD_DIR is "build" by default.
#
# A golden picture is fixed by the program's defined behaviour. Regenerate one only when
# that behaviour changed on purpose, and state in the commit message why the picture had to
# change.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)/pictures
build=build
if [ "${1:-}" = "-b" ]; then
    [ $# -ge 2 ] || { echo "usage: $0 [-b BUILD_DIR] [NAME...]" >&2; exit 2; }
    build=$2
    shift 2
fi
program=$(cd "$build" && pwd)/src/batch/quorvane-batch
[ -x "$program" ] || { echo "no quorvane-batch at $program: build first, or give -b BUILD_DIR" >&2; exit 2; }

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for script in "$here"/*.txt; do names+=("$(basename "$script" .txt)"); done
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for name in "${names[@]}"; do
    script=$here/$name.txt
    [ -f "$script" ] || { echo "no script $script" >&2; exit 2; }
    picture=$(sed -n 's/^# picture: //p' "$script" | head -n 1)
    [ -n "$picture" ] || { echo "$script names no picture (a \"# picture: FILE\" line)" >&2; exit 2; }
    run=$scratch/$name
    mkdir "$run"
    (cd "$run" && "$program" "$script" >/dev/null 2>stderr.txt) ||
        { echo "$name: quorvane-batch failed:" >&2; cat "$run/stderr.txt" >&2; exit 1; }
    [ -f "$run/$picture" ] || { echo "$name: the script wrote no $picture" >&2; exit 1; }
    if cmp -s "$run/$picture" "$here/$name.bmp"; then
        echo "$name.bmp unchanged"
    else
        cp "$run/$picture" "$here/$name.bmp"
        echo "$name.bmp WRITTEN: say why in the commit message"
    fi
done
