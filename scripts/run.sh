#!/usr/bin/env bash
# Installs what is missing, builds, and opens the viewer on a sample image made by the build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
exec build/nebulite "$@"
