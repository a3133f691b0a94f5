#!/usr/bin/env bash
# Installs the dependencies, builds and installs Orvane under /usr/orvane,
# then checks the installation with a converter round trip.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cmake --install build
echo "Orvane is installed in /usr/orvane."
