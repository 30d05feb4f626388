#!/usr/bin/env bash
# Builds everything and runs every test. Installs the Debian packages it needs.
#
# 1. The release build and its suite.
# 2. A second build with clang under AddressSanitizer and UndefinedBehaviorSanitizer (the
#    "sanitize" preset: no desktop program, every report fatal) and the same suite in it,
#    which also replays each fuzz target's seed corpus.
# 3. Each fuzz target for a bounded time: QUORVANE_FUZZ_SECONDS each (60 by default; 0
#    skips them). What a target finds is kept in build-sanitize/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build-essential cmake ninja-build qt6-base-dev libpng-dev libgtest-dev \
    clang-14 libclang-rt-14-dev
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Any report of either sanitizer ends the program that made it, and fails its test.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

seconds=${QUORVANE_FUZZ_SECONDS:-60}
[ "$seconds" -gt 0 ] || exit 0
targets=(number_reading text_forms batch_script)
artifacts=build-sanitize/fuzz-artifacts
mkdir -p "$artifacts"
passed=0
failed=0
for target in "${targets[@]}"; do
    # New inputs go to a corpus in the build tree; the seeds in the source tree stay as
    # they are.
    corpus=build-sanitize/fuzz-corpus/$target
    log=build-sanitize/fuzz-$target.log
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$artifacts/$target-")
    [ -f "tests/fuzz/$target.dict" ] && options+=(-dict="tests/fuzz/$target.dict")
    if build-sanitize/tests/fuzz/fuzz_"$target" "${options[@]}" "$corpus" "tests/fuzz/corpus/$target" \
        >"$log" 2>&1; then
        echo "fuzz_$target: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log"), nothing found"
        passed=$((passed + 1))
    else
        echo "fuzz_$target FAILED; the end of $log:"
        tail -n 60 "$log"
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
