#!/usr/bin/env bash
# A poster in N parts on one machine, or on a few over ssh, then the join.
#
#   farm/local/poster.sh [-j JOBS] N FILE POSTER-OPTIONS...
#
# Runs JOBS parts at a time (1 by default: each part takes all threads) with xargs, each
# part a quorvane-batch process of its own, and joins them into FILE when all have ended
# well. A part that fails makes the whole run fail; its message names it, and running the
# script again makes only the parts that are missing (a part file is written whole or not
# at all). QUORVANE_BATCH names the program (quorvane-batch on the PATH by default).
# QUORVANE_HOSTS=host1,host2 runs the parts over ssh instead, with GNU parallel, one job a
# host at a time; FILE must then be on a folder all the hosts see at the same path.
set -euo pipefail
jobs=1
if [ "${1:-}" = "-j" ]; then
    jobs=$2
    shift 2
fi
if [ $# -lt 2 ]; then
    echo "usage: poster.sh [-j JOBS] N FILE POSTER-OPTIONS..." >&2
    exit 2
fi
parts=$1
file=$2
shift 2
batch=${QUORVANE_BATCH:-quorvane-batch}
missing=()
for k in $(seq 1 "$parts"); do
    [ -e "$file.part-$k-of-$parts" ] || missing+=("$k")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ -n "${QUORVANE_HOSTS:-}" ]; then
        printf '%s\n' "${missing[@]}" |
            parallel --halt now,fail=1 -j1 --workdir . -S "$QUORVANE_HOSTS" \
                "$batch" poster "$(printf '%q ' "$@")" --part "{}/$parts" "$(printf '%q' "$file")"
    else
        printf '%s\n' "${missing[@]}" |
            xargs -P "$jobs" -I{} "$batch" poster "$@" --part "{}/$parts" "$file"
    fi
fi
exec "$batch" join "$file"
