#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time over its seeds and a corpus of its own.
#
#   run_fuzzer.sh FUZZER NAME FUZZ_SOURCE_DIR BUILD_DIR
#
# QUORVANE_FUZZ_SECONDS sets the time (60 by default; 0 skips the run, exit status 77).
# New inputs go to BUILD_DIR/fuzz-corpus/NAME, so the seeds in the source tree stay as they
# are; what the target finds is kept in BUILD_DIR/fuzz-artifacts/.
set -euo pipefail
fuzzer=$1 name=$2 source=$3 build=$4
seconds=${QUORVANE_FUZZ_SECONDS:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "QUORVANE_FUZZ_SECONDS must be a whole number of seconds, not \"$seconds\"" >&2
    exit 2
fi
if [ "$seconds" -eq 0 ]; then
    echo "fuzz_$name: not run (QUORVANE_FUZZ_SECONDS=0)"
    exit 77
fi
corpus=$build/fuzz-corpus/$name
artifacts=$build/fuzz-artifacts
log=$build/fuzz-$name.log
mkdir -p "$corpus" "$artifacts"
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$artifacts/$name-")
[ -f "$source/$name.dict" ] && options+=(-dict="$source/$name.dict")
if "$fuzzer" "${options[@]}" "$corpus" "$source/corpus/$name" >"$log" 2>&1; then
    echo "fuzz_$name: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log"), nothing found"
else
    echo "fuzz_$name FAILED; the end of $log:"
    tail -n 60 "$log"
    exit 1
fi
