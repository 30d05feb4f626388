#!/usr/bin/env bash
# The manual pages name the same choices as the programs' own help: the row kernels that
# QUORVANE_SIMD (and the poster's --simd) take.
#
#   man_pages_test.sh QUORVANE_BATCH QUORVANE|"" MAN_DIR
set -uo pipefail
batch=$1 desktop=$2 man_dir=$3
failures=0

# same NAME HELP_WORD MAN_WORD: the two texts, blanks dropped, must be equal.
same() {
    if [ "$2" != "$3" ]; then
        echo "FAILED $1: the help says \"$2\", the manual page \"$3\""
        failures=$((failures + 1))
    else
        echo "ok $1"
    fi
}

# The QUORVANE_SIMD=... word of a program's --help, and of a manual page's ENVIRONMENT.
help_simd() { "$@" --help | grep -o 'QUORVANE_SIMD=[a-z0-9|]*' | head -n 1; }
man_simd() { grep -o '^\.BR QUORVANE_SIMD= .*' "$1" | head -n 1 | sed 's/^\.BR //' | tr -d ' '; }

same "quorvane-batch(1) QUORVANE_SIMD" "$(help_simd "$batch")" "$(man_simd "$man_dir/quorvane-batch.1")"
poster_help=$("$batch" poster --help | grep -o -- '--simd [a-z0-9|]*' | head -n 1 | tr -d ' ')
poster_man=$(grep -o '^\.RB \[ \\-\\-simd .*\]' "$man_dir/quorvane-batch.1" | head -n 1 |
    sed -e 's/^\.RB \[ //' -e 's/ \]$//' -e 's/\\-/-/g' -e 's/" "//' | tr -d ' ')
same "quorvane-batch(1) poster --simd" "$poster_help" "$poster_man"
if [ -n "$desktop" ]; then
    same "quorvane(1) QUORVANE_SIMD" "$(help_simd env QT_QPA_PLATFORM=offscreen "$desktop")" \
        "$(man_simd "$man_dir/quorvane.1")"
fi
[ "$failures" -eq 0 ]
