#!/usr/bin/env bash
# Installs the dependencies, builds everything in build-test/ (shared data
# read from this tree) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
jobs=$(nproc)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORVANE_SHARED_DATA_DIRECTORY="$PWD/shared"
cmake --build build-test -j"$jobs"
ctest --test-dir build-test -j"$jobs" --output-on-failure
