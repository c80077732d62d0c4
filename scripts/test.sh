#!/usr/bin/env bash
# Builds everything and runs every test: once as the program is built (the gzip reader on
# ISA-L when it is installed), once with the gzip reader on zlib.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for variant in default zlib; do
  case $variant in
    default) dir=build; options=() ;;
    zlib) dir=build-zlib; options=(-DNEBULITE_INFLATER=zlib) ;;
  esac
  echo "== test build: $variant"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done
