#!/usr/bin/env bash
# Installs what is missing, builds, and opens the viewer on a sample image made by the build
# (build/samples/starfield.fit; build/samples/cube.fiz is a small cube for the movie), or on
# the files given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
if [ $# -eq 0 ]; then set -- build/samples/starfield.fit; fi
exec build/nebulite "$@"
