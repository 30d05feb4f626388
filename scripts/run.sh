#!/usr/bin/env bash
# Builds both programs and starts the desktop program; arguments go to it
# (scripts/run.sh --version builds and prints the version without opening a window).
# Installs the Debian packages it needs.
#
# It configures build/ as scripts/test.sh does (the "release" preset, tests on) and builds
# only the two programs, so that scripts/test.sh afterwards builds the rest and runs the
# whole suite in the same folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-deps.sh "${build_packages[@]}"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset release
cmake --build --preset release --target quorvane quorvane-batch
exec build/src/app/quorvane "$@"
