#!/bin/sh
# Plays the movie over the benchmark cube (512 x 512 x 200, BITPIX 16), plain and gzip, at
# dwell 0, with the page cache warm, and prints the medians of several runs.
#   bench/run_movie_bench.sh [BUILD_DIR [CUBE_DIR [RUNS]]]   defaults: build /tmp/nebulite-bench 9
# The cube is written by make_cube when missing.
set -e
build=${1:-build}
dir=${2:-/tmp/nebulite-bench}
runs=${3:-9}
cube=$dir/cube512x200.fits
[ -f "$cube" ] && [ -f "$cube.gz" ] || "$build/make_cube" "$dir" 512 200 > /dev/null
rates=$(mktemp)
for file in "$cube" "$cube.gz"; do
    "$build/movie_pass" "$file" > /dev/null  # warm the cache
    out=$(mktemp)
    i=0
    while [ $i -lt "$runs" ]; do "$build/movie_pass" "$file" >> "$out"; i=$((i + 1)); done
    python3 - "$out" "$file" "$rates" <<'PY'
import statistics, sys
rows = []
for line in open(sys.argv[1]):
    f = line.split()
    rows.append(dict(zip(f[0::2], map(float, f[1::2]))))
m = {k: statistics.median(r[k] for r in rows) for k in rows[0]}
print(f"{sys.argv[2]}: median {m['planes_per_s']:.1f} planes/s ({m['ms']:.0f} ms for "
      f"{m['planes']:.0f} planes); a plane's load: first 10 {m['first10_ms']:.2f} ms, "
      f"last 10 {m['last10_ms']:.2f} ms ({len(rows)} runs)")
open(sys.argv[3], "a").write(f"{m['planes_per_s']}\n")
PY
    rm -f "$out"
done
python3 - "$rates" <<'PY'
import sys
plain, gz = (float(v) for v in open(sys.argv[1]))
print(f"plain / gzip planes per second: {plain / gz:.2f}")
PY
rm -f "$rates"
