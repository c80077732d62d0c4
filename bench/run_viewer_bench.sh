#!/bin/sh
# Times the viewer from its start to the first paint of the loaded image (viewer_first_paint,
# which starts as `nebulite FILE` does) against `nebulite --export` of the same file, with
# the page cache warm, and prints both medians and their ratio (the goal: at most 1.5).
#   bench/run_viewer_bench.sh [BUILD_DIR [IMAGE_DIR [RUNS]]]   defaults: build /tmp/nebulite-bench 9
# The image (8192 x 8192, BITPIX -32) is written by make_images when missing. The viewer runs
# on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise (xcb under xvfb-run).
# When SAOImage DS9 and xvfb-run are installed, a second run puts both under xvfb-run side
# by side: the viewer on xcb to its first paint, DS9 loading and drawing the file (`-exit`
# after the load), and xvfb-run alone for the server's own start.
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
if command -v ds9 > /dev/null && command -v xvfb-run > /dev/null; then
    hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" \
        "xvfb-run -a env QT_QPA_PLATFORM=xcb $build/viewer_first_paint $image" \
        "xvfb-run -a ds9 $image -exit" "xvfb-run -a true" > /dev/null 2>&1
    python3 - "$json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
med = [statistics.median(r["times"]) * 1000 for r in results]
print(f"under xvfb-run: viewer first paint {med[0]:.0f} ms, DS9 load and draw {med[1]:.0f} ms, "
      f"xvfb-run alone {med[2]:.0f} ms; viewer / DS9 {med[0]/med[1]:.2f}, without the server's "
      f"start {(med[0]-med[2])/(med[1]-med[2]):.2f}")
PY
fi
rm -f "$json" "$out"
