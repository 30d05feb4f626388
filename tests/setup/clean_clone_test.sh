#!/usr/bin/env bash
# A new user's first steps: a clean clone of this repository, then the README's two
# commands in the README's order (scripts/run.sh, here with --version so that it builds
# and exits instead of opening the windows, then scripts/test.sh). The suite must have
# run in full, the desktop tests included, and passed.
#
#   clean_clone_test.sh SOURCE_DIR VERSION
#
# It clones what is committed, not the working tree. The nested scripts/test.sh runs with
# QUORVANE_CLEAN_CLONE_TEST=0, so that it does not run this test again, and with
# QUORVANE_SANITIZE=0 (the release suite only), so that it stays affordable on two cores;
# QUORVANE_CLEAN_CLONE_TEST=0 skips this test too.
set -uo pipefail
source=$1 version=$2
if [ "${QUORVANE_CLEAN_CLONE_TEST:-1}" = 0 ]; then
    echo "not run: QUORVANE_CLEAN_CLONE_TEST=0"
    exit 77
fi
if ! git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    echo "not run: $source is not a git repository"
    exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-clean-clone.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
clone=$scratch/quorvane
git clone --quiet --no-hardlinks "$source" "$clone" || exit 1
export QUORVANE_CLEAN_CLONE_TEST=0 QUORVANE_SANITIZE=0

fail() {
    echo "FAILED: $1; the end of $2:"
    tail -n 40 "$2"
    exit 1
}
(cd "$clone" && scripts/run.sh --version) >"$scratch/run.log" 2>&1 ||
    fail "scripts/run.sh --version exited with $?" "$scratch/run.log"
# The version, then its licence notice, are the last lines.
[ "$(tail -n 5 "$scratch/run.log" | head -n 1)" = "quorvane $version" ] ||
    fail "scripts/run.sh --version did not print \"quorvane $version\" and its notice last" "$scratch/run.log"
(cd "$clone" && scripts/test.sh) >"$scratch/test.log" 2>&1 ||
    fail "scripts/test.sh exited with $?" "$scratch/test.log"

# CTest's closing lines: every test passed, and the desktop label is among those that ran.
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$' "$scratch/test.log" | tail -n 1)
echo "scripts/test.sh in the clone: $summary"
[[ $summary =~ ^100%\ tests\ passed,\ 0\ tests\ failed\ out\ of\ ([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] ||
    fail "the suite did not run and pass in full" "$scratch/test.log"
grep -Eq '^desktop +=.*\(([1-9][0-9]*) tests?\)$' "$scratch/test.log" ||
    fail "no desktop test ran" "$scratch/test.log"
grep -E '^[a-z-]+ +=.*tests?\)$' "$scratch/test.log" | sed 's/^/  /'
