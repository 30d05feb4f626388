#!/usr/bin/env bash
# Builds everything and runs every test. Installs the Debian packages it needs.
#
# 1. The release build and its suite (the "release" workflow of CMakePresets.json: build/,
#    tests on, whatever an earlier configure chose; a run that finds no test fails).
# 2. A second build with clang under AddressSanitizer and UndefinedBehaviorSanitizer (the
#    "sanitize" workflow: build-sanitize/, no desktop program, every report fatal) and the
#    same suite in it, which also replays each fuzz target's seed corpus; then each fuzz
#    target for a bounded time.
#
# Environment:
#   QUORVANE_FUZZ_SECONDS=N   time per fuzz target (60 by default; 0 skips the runs)
#   QUORVANE_SANITIZE=0       skips stage 2 (the sanitized build and the fuzz runs)
#   QUORVANE_CLEAN_CLONE_TEST=0  skips the test that clones the repository and runs the
#                             README's two commands in it (that nested run sets it)
#   CMAKE_BUILD_PARALLEL_LEVEL, CTEST_PARALLEL_LEVEL  jobs (every processor by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-deps.sh --locale de_DE.UTF-8 "${build_packages[@]}" ninja-build git \
    clang-14 libclang-rt-14-dev llvm-14 \
    desktop-file-utils appstream lintian dpkg-dev file \
    xvfb dbus at-spi2-core python3-pyatspi \
    slurm-wlm munge python3-yaml ffmpeg
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}

cmake --workflow --preset release

if [ "${QUORVANE_SANITIZE:-1}" = 0 ]; then
    echo "QUORVANE_SANITIZE=0: the sanitized build and the fuzz runs are skipped"
    exit 0
fi
cmake --workflow --preset sanitize
