#!/bin/sh
# Times the viewer from its start to the first paint of the loaded image (viewer_first_paint,
# which starts as `nebulite FILE` does) against `nebulite --export` of the same file, with
# the page cache warm, and prints both medians and their ratio (the goal: at most 1.5).
#   bench/run_viewer_bench.sh [BUILD_DIR [IMAGE_DIR [RUNS]]]   defaults: build /tmp/nebulite-bench 9
# The image (8192 x 8192, BITPIX -32) is written by make_images when missing. The viewer runs
# on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise (xcb under xvfb-run).
set -e
build=${1:-build}
dir=${2:-/tmp/nebulite-bench}
runs=${3:-9}
image=$dir/noise8192.fits
[ -f "$image" ] || "$build/make_images" "$dir" 8192 -32
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
out=$(mktemp --suffix=.bmp)
json=$(mktemp)
hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" \
    "$build/viewer_first_paint $image" "$build/nebulite --export $out $image" > /dev/null 2>&1
python3 - "$json" "$image" "$QT_QPA_PLATFORM" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
med = [statistics.median(r["times"]) for r in results]
print(f"{sys.argv[2]} ({sys.argv[3]}): median first paint {med[0]*1000:.0f} ms, "
      f"--export {med[1]*1000:.0f} ms, ratio {med[0]/med[1]:.2f} ({len(results[0]['times'])} runs each)")
PY
rm -f "$json" "$out"
