#!/usr/bin/env bash
# Builds everything and runs every test: once as the program is built (the gzip reader on
# ISA-L when it is installed), once with the gzip reader on zlib, once built by clang
# with AddressSanitizer and UndefinedBehaviorSanitizer, whose build then runs each fuzzer
# for a minute over its corpus, and the suites that run worker threads once more under
# ThreadSanitizer (the core alone, no Qt). The builds are batched (several sources compiled as one),
# which halves the compile time on a small machine. A warning of either compiler fails the build,
# and so does a C++ file not laid out as .clang-format says (checked first, in a second).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh  # installs what is missing, as the README says
jobs=$(nproc)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
echo "== layout"
bash scripts/format.sh
for variant in default zlib sanitize threads; do
  compilers=()
  case $variant in
    default) dir=build; options=() ;;
    zlib) dir=build-zlib; options=(-DNEBULITE_INFLATER=zlib) ;;
    sanitize) dir=build-sanitize; options=(-DNEBULITE_FUZZ=ON); compilers=(CC=clang CXX=clang++) ;;
    threads) dir=build-tsan; options=(-DNEBULITE_TSAN=ON -DNEBULITE_BUILD_QT=OFF); compilers=(CC=clang CXX=clang++) ;;
  esac
  echo "== test build: $variant"
  env "${compilers[@]}" cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${options[@]}"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done
echo "== fuzzers, a minute each"
NEBULITE_FUZZ_BUILD=build-sanitize bash scripts/fuzz.sh 60
