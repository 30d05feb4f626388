#!/usr/bin/env bash
# The command lines of both programs: --help and --version answer without a script, a
# window or even a display; every other argument keeps its meaning.
#
#   command_line_test.sh QUORVANE_BATCH QUORVANE|"" VERSION
set -uo pipefail
batch=$1 desktop=$2 version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect NAME STATUS STDOUT_FIRST_LINE STDERR_LAST_LINE -- COMMAND...: runs COMMAND and
# compares its exit status, the first line of its standard output and the last of its
# standard error (the toolkit may note its own matters before it).
expect() {
    local name=$1 status=$2 out=$3 err=$4
    shift 5
    "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
    local got=$?
    local got_out got_err
    got_out=$(head -n 1 "$scratch/out")
    got_err=$(tail -n 1 "$scratch/err")
    if [ "$got" != "$status" ] || [ "$got_out" != "$out" ] || [ "$got_err" != "$err" ]; then
        echo "FAILED $name: status $got (wanted $status)"
        echo "  stdout: $got_out"
        echo "  wanted: $out"
        echo "  stderr: $got_err"
        echo "  wanted: $err"
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}

# No display of any kind: a program that opened a window here would fail to start.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb)

expect "batch --version" 0 "quorvane-batch $version" "" -- "$batch" --version
expect "batch --help" 0 "usage: quorvane-batch [SCRIPT]" "" -- "$batch" --help
expect "batch -h" 0 "usage: quorvane-batch [SCRIPT]" "" -- "$batch" -h
expect "batch, a script that is not there" 2 "" \
    "quorvane-batch: cannot read the script $scratch/none: No such file or directory" \
    -- "$batch" "$scratch/none"
printf 'show\n' >"$scratch/show.txt"
expect "batch, a script" 0 "Tpicture=1" "" -- "$batch" "$scratch/show.txt"
if [ -n "$desktop" ]; then
    expect "quorvane --version, no display" 0 "quorvane $version" "" -- "${no_display[@]}" "$desktop" --version
    expect "quorvane --help, no display" 0 "usage: quorvane [OPTION]" "" -- "${no_display[@]}" "$desktop" --help
    expect "quorvane -platform offscreen -h" 0 "usage: quorvane [OPTION]" "" -- \
        "${no_display[@]}" "$desktop" -platform offscreen -h
    expect "quorvane, an unknown argument" 2 "" \
        'quorvane: unknown argument "--bogus" (see quorvane --help)' -- \
        env QT_QPA_PLATFORM=offscreen "$desktop" --bogus
fi
[ "$failures" -eq 0 ]
