#!/bin/sh
# Times yardstick and matrix_pass side by side on the benchmark image, plain and gzip,
# with the page cache warm, and prints the medians, their ratio and the peak RSS.
#   bench/run_bench.sh [BUILD_DIR [IMAGE_DIR [RUNS]]]   defaults: build /tmp/nebulite-bench 15
# The image (8192 x 8192, BITPIX -32, about 256 MiB) is written by make_images when missing.
set -e
build=${1:-build}
dir=${2:-/tmp/nebulite-bench}
runs=${3:-15}
image=$dir/noise8192.fits
[ -f "$image" ] && [ -f "$image.gz" ] || "$build/make_images" "$dir" 8192 -32
for file in "$image" "$image.gz"; do
    case $file in *.gz) n=$(( (runs + 2) / 3 ));; *) n=$runs;; esac
    json=$(mktemp)
    hyperfine -N --warmup 2 --runs "$n" --export-json "$json" \
        "$build/yardstick $file" "$build/matrix_pass $file" > /dev/null 2>&1
    python3 - "$json" "$file" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
med = [statistics.median(r["times"]) for r in results]
print(f"{sys.argv[2]}: median yardstick {med[0]*1000:.1f} ms, matrix_pass {med[1]*1000:.1f} ms, "
      f"ratio {med[1]/med[0]:.2f} ({len(results[0]['times'])} runs each)")
PY
    rm -f "$json"
    for prog in yardstick matrix_pass; do
        rss=$(/usr/bin/time -v "$build/$prog" "$file" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p')
        echo "  peak RSS $prog: $rss KiB"
    done
done
