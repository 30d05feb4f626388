#!/usr/bin/env bash
# The command lines of both programs: --help and --version answer without a script, a
# window or even a display; an option the batch program does not know is refused, not read
# as a script's name; every option its parsers know is named by its help.
#
#   command_line_test.sh QUORVANE_BATCH QUORVANE|"" VERSION BATCH_SOURCE_DIR
set -uo pipefail
batch=$1 desktop=$2 version=$3 batch_source=$4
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
# The version's notice names the licence.
if "$batch" --version | grep -q '^Licence GPL-3.0-or-later: '; then
    echo "ok batch --version names the licence"
else
    echo "FAILED batch --version names no licence"
    failures=$((failures + 1))
fi
expect "batch --help" 0 "usage: quorvane-batch [SCRIPT]" "" -- "$batch" --help
expect "batch -h" 0 "usage: quorvane-batch [SCRIPT]" "" -- "$batch" -h
expect "batch, a script that is not there" 2 "" \
    "quorvane-batch: cannot read the script $scratch/none: No such file or directory" \
    -- "$batch" "$scratch/none"
expect "batch, an unknown option" 2 "" \
    'quorvane-batch: unknown option "--frobnicate" (see quorvane-batch --help)' \
    -- "$batch" --frobnicate

# names_every_option NAME SOURCE -- COMMAND...: every option written as a text of its own
# in SOURCE ("--size", "-h") is a word of what COMMAND prints.
names_every_option() {
    local name=$1 source=$2
    shift 3
    local help missing=""
    help=$("$@")
    for option in $(grep -o '"--*[a-z][a-z-]*"' "$source" | tr -d '"' | sort -u); do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$help" || missing="$missing $option"
    done
    if [ -n "$missing" ]; then
        echo "FAILED $name: the help does not name$missing"
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}
names_every_option "batch --help names every option" "$batch_source/command_line.cpp" -- "$batch" --help
names_every_option "batch poster --help names every option" "$batch_source/poster_command.cpp" \
    -- "$batch" poster --help
names_every_option "batch join --help names every option" "$batch_source/join_command.cpp" \
    -- "$batch" join --help
names_every_option "batch movie --help names every option" "$batch_source/movie_command.cpp" \
    -- "$batch" movie --help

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
    # SIGINT, SIGTERM and SIGHUP end the desktop program as End does (status 0); SIGPIPE
    # is ignored, so that a write into a closed pipe fails as a write. Job control keeps
    # SIGINT as a terminal gives it rather than ignored, as a background job's is.
    set -m
    for signal in INT TERM HUP; do
        env QT_QPA_PLATFORM=offscreen "$desktop" >"$scratch/out" 2>"$scratch/err" </dev/null &
        pid=$!
        number=$(kill -l "$signal")
        # Until the program itself catches the signal: the shell's child that has not yet
        # started it (or env) may show the shell's own handlers, SIGHUP's among them.
        for _ in $(seq 600); do
            caught=
            [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$(basename "$desktop" | cut -c1-15)" ] &&
                caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
            [ -n "$caught" ] && [ $(( (0x$caught >> (number - 1)) & 1 )) -eq 1 ] && break
            sleep 0.05
        done
        ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
        pipe_ignored=$(( (0x${ignored:-0} >> 12) & 1 ))
        kill -s "$signal" "$pid"
        wait "$pid"
        got=$?
        if [ "$got" = 0 ] && [ "$pipe_ignored" = 1 ]; then
            echo "ok quorvane ends on SIG$signal, SIGPIPE ignored"
        else
            echo "FAILED quorvane on SIG$signal: status $got (wanted 0), SIGPIPE ignored: $pipe_ignored"
            cat "$scratch/err"
            failures=$((failures + 1))
        fi
    done
    set +m
fi
[ "$failures" -eq 0 ]
