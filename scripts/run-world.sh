#!/usr/bin/env bash
# Installs the dependencies, builds and installs Orvane under /usr/orvane,
# then shows the bundled example world: the world host and a viewer on it
# (on the display, or as a screenshot when there is none).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cmake --install build
exec bash scripts/show-world.sh /usr/orvane/worlds/sample-world.ar
