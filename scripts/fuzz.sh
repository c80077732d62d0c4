#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (ASan + UBSan) and runs each of them for
# SECONDS over its corpus (the committed one, grown by the seeds), all at once.
#   bash scripts/fuzz.sh [SECONDS [FUZZER ...]]     default 60 seconds, every fuzzer
# Findings are written to build-fuzz/findings/; the status is not 0 when any was found.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DNEBULITE_FUZZ=ON -DNEBULITE_BUILD_QT=OFF \
  -DNEBULITE_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz -j"$(nproc)" > /dev/null
fuzzers=("$@")
if [ ${#fuzzers[@]} -eq 0 ]; then
  fuzzers=($(cd build-fuzz/tests/fuzz && ls fuzz_* | sed 's/^fuzz_//'))
fi
work=build-fuzz/corpus
mkdir -p "$work" build-fuzz/findings
build-fuzz/tests/fuzz/make_seeds "$work"
pids=()
for f in "${fuzzers[@]}"; do
  mkdir -p "$work/$f"
  [ -d "tests/fuzz/corpus/$f" ] && cp -n tests/fuzz/corpus/$f/* "$work/$f/" 2>/dev/null || true
  build-fuzz/tests/fuzz/fuzz_$f -max_total_time="$seconds" -max_len=65536 -timeout=20 \
    -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/$f- \
    "$work/$f" > "build-fuzz/fuzz_$f.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  f=${fuzzers[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FOUND; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/fuzz_$f.log")
  cov=$(grep -o 'cov: [0-9]*' "build-fuzz/fuzz_$f.log" | tail -1)
  echo "fuzz_$f: $result, ${runs:-?} runs, ${cov:-cov: ?}"
  [ $result = ok ] || tail -30 "build-fuzz/fuzz_$f.log"
done
exit $status
