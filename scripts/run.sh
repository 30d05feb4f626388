#!/usr/bin/env bash
# Builds the desktop program and starts it. Installs the Debian packages it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build-essential cmake qt6-base-dev libpng-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)" --target quorvane quorvane-batch
exec build/src/app/quorvane "$@"
