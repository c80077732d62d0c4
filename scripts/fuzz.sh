#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (ASan + UBSan) and runs each of them for
# SECONDS over its corpus (the committed one, grown by the seeds), all at once.
#   bash scripts/fuzz.sh [SECONDS [FUZZER ...]]     default 60 seconds, every fuzzer
# The build is $NEBULITE_FUZZ_BUILD (default build-fuzz: the core and the harnesses only;
# a build configured with NEBULITE_FUZZ=ON already, such as the test suite's sanitizer
# build, is used as it is). Findings are written to BUILD/findings/; the status is not 0
# when any was found.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${NEBULITE_FUZZ_BUILD:-build-fuzz}
if ! grep -q '^NEBULITE_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DNEBULITE_FUZZ=ON -DNEBULITE_BUILD_QT=OFF \
    -DNEBULITE_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" -j"$(nproc)" > /dev/null
fuzzers=("$@")
if [ ${#fuzzers[@]} -eq 0 ]; then
  fuzzers=($(cd "$build/tests/fuzz" && find . -maxdepth 1 -type f -executable -name 'fuzz_*' \
    | sed 's|^./fuzz_||' | sort))
fi
work=$build/corpus
mkdir -p "$work" "$build/findings"
"$build/tests/fuzz/make_seeds" "$work"
pids=()
for f in "${fuzzers[@]}"; do
  mkdir -p "$work/$f"
  [ -d "tests/fuzz/corpus/$f" ] && cp -n tests/fuzz/corpus/$f/* "$work/$f/" 2>/dev/null || true
  "$build/tests/fuzz/fuzz_$f" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
    -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$build/findings/$f-" \
    "$work/$f" > "$build/fuzz_$f.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  f=${fuzzers[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FOUND; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz_$f.log")
  cov=$(grep -o 'cov: [0-9]*' "$build/fuzz_$f.log" | tail -1)
  echo "fuzz_$f: $result, ${runs:-?} runs, ${cov:-cov: ?}"
  [ $result = ok ] || tail -30 "$build/fuzz_$f.log"
done
exit $status
