#!/usr/bin/env bash
# Installs the dependencies, builds and installs Orvane under /usr/orvane,
# then runs the world host on the bundled example world (Ctrl-C ends it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cmake --install build
exec /usr/orvane/bin/worldhost /usr/orvane/worlds/sample-world.ar
