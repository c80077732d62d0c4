#!/bin/bash
# Times `nebulite --export` as a whole process beside the single-pass yardstick and two other
# FITS-to-picture programs, SAOImage DS9 (under xvfb-run) and fitspng, in one hyperfine run
# with the page cache warm; prints the medians, the ratios and the peak RSS of each.
#   bench/export_bench.sh [BUILD_DIR [IMAGE_DIR [RUNS]]]   defaults: build /tmp/nebulite-bench 5
# Images (8192 x 8192, written by make_images when missing): noise8192.fits (BITPIX -32, no
# DATAMIN or DATAMAX, so the range is measured: the plane is read for the range, the
# histogram and the bitmap), noise8192_16.fits (BITPIX 16, BSCALE 2, BZERO 30000) and
# noise8192.fits.gz and noise8192_16.fits.gz (their gzip copies). The PNG form is timed
# beside the BMP, and so are the flipped pictures of the float image and its gzip copy;
# "1 thread" rows run with NEBULITE_THREADS=1, the others on every core. DS9 and fitspng
# are Debian's saods9 and fitspng packages; they are left out when not installed. With
# BASE=DIR in the environment, the nebulite of another build (DIR/nebulite, say one of the
# main branch) runs beside this one in the same hyperfine run, and its ratios are printed.
set -e
build=${1:-build}
dir=${2:-/tmp/nebulite-bench}
runs=${3:-5}
float=$dir/noise8192.fits
short=$dir/noise8192_16.fits
packed=$dir/noise8192.fits.gz
packed16=$dir/noise8192_16.fits.gz
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
[ -f "$float" ] && [ -f "$packed" ] || "$build/make_images" "$dir" 8192 -32 > /dev/null
[ -f "$short" ] && [ -f "$packed16" ] || "$build/make_images" "$dir" 8192 16 2 30000 > /dev/null

names=()
cmds=()
add() { names+=("$1"); cmds+=("$2"); }
add "yardstick float" "$build/yardstick $float"
add "yardstick int16" "$build/yardstick $short"
add "yardstick gzip" "$build/yardstick $packed"
add "yardstick gzip16" "$build/yardstick $packed16"
[ -x "$build/gz_pass" ] && add "gz_pass gzip" "$build/gz_pass $packed"
[ -x "$build/gz_pass" ] && add "gz_pass gzip16" "$build/gz_pass $packed16"
add "nebulite float" "$build/nebulite --export $out/f.bmp $float"
add "nebulite int16" "$build/nebulite --export $out/s.bmp $short"
add "nebulite gzip" "$build/nebulite --export $out/g.bmp $packed"
add "nebulite gzip16" "$build/nebulite --export $out/g16.bmp $packed16"
add "nebulite png" "$build/nebulite --export $out/f.png $float"
add "flipped float" "$build/nebulite --export $out/ff.bmp $float --flip"
add "flipped gzip" "$build/nebulite --export $out/gf.bmp $packed --flip"
add "1 thread float" "env NEBULITE_THREADS=1 $build/nebulite --export $out/f1.bmp $float"
add "1 thread int16" "env NEBULITE_THREADS=1 $build/nebulite --export $out/s1.bmp $short"
add "1 thread png" "env NEBULITE_THREADS=1 $build/nebulite --export $out/f1.png $float"
if [ -n "$BASE" ]; then
    add "base float" "$BASE/nebulite --export $out/bf.bmp $float"
    add "base int16" "$BASE/nebulite --export $out/bs.bmp $short"
    add "base gzip" "$BASE/nebulite --export $out/bg.bmp $packed"
    add "base gzip16" "$BASE/nebulite --export $out/bg16.bmp $packed16"
    add "base png" "$BASE/nebulite --export $out/bf.png $float"
fi
if command -v ds9 > /dev/null && command -v xvfb-run > /dev/null; then
    ds9="xvfb-run -a ds9 -tcl 'package require img::window'"
    add "xvfb-run alone" "xvfb-run -a true"
    add "ds9 float" "$ds9 $float -zoom to fit -saveimage png $out/f.png -exit"
    add "ds9 int16" "$ds9 $short -zoom to fit -saveimage png $out/s.png -exit"
    add "ds9 gzip" "$ds9 $packed -zoom to fit -saveimage png $out/g.png -exit"
    add "ds9 gzip16" "$ds9 $packed16 -zoom to fit -saveimage png $out/g16.png -exit"
fi
if command -v fitspng > /dev/null; then
    add "fitspng float" "fitspng -o $out/pf.png $float"
    add "fitspng int16" "fitspng -o $out/ps.png $short"
    add "fitspng gzip" "fitspng -o $out/pg.png $packed"
    add "fitspng gzip16" "fitspng -o $out/pg16.png $packed16"
fi

json=$out/times.json
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); threads: ${NEBULITE_THREADS:-$(nproc) (all cores)}"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" "${cmds[@]}" > /dev/null 2>&1
printf '%s\n' "${names[@]}" > "$out/names"
for cmd in "${cmds[@]}"; do
    eval "/usr/bin/time -f %M $cmd" 2>&1 > /dev/null | tail -n 1
done > "$out/rss"

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$json" "$out/names" "$out/rss" "$runs" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
names = open(sys.argv[2]).read().split("\n")[:len(results)]
rss = open(sys.argv[3]).read().split()
runs = sys.argv[4]
med = {n: statistics.median(r["times"]) for n, r in zip(names, results)}
print(f"medians of {runs} runs (warm page cache); peak RSS of one run")
for n, r, k in zip(names, results, rss):
    print(f"  {n:16s} {med[n]*1000:8.0f} ms   {int(k)/1024:7.1f} MiB   {r['command']}")
def ratio(a, b):
    if a in med and b in med:
        print(f"  {a} / {b}: {med[a]/med[b]:.2f}   ({b} {med[b]*1000:.0f} ms)")
print("ratios")
ratio("nebulite float", "yardstick float")
ratio("nebulite int16", "yardstick int16")
ratio("nebulite gzip", "yardstick gzip")
ratio("nebulite gzip16", "yardstick gzip16")
ratio("nebulite gzip", "gz_pass gzip")
ratio("nebulite gzip16", "gz_pass gzip16")
ratio("nebulite png", "nebulite float")
ratio("flipped float", "nebulite float")
ratio("flipped gzip", "nebulite gzip")
ratio("1 thread float", "yardstick float")
ratio("1 thread int16", "yardstick int16")
ratio("1 thread png", "1 thread float")
for kind in ("float", "int16", "gzip", "gzip16", "png"):
    ratio(f"nebulite {kind}", f"base {kind}")
ratio("base float", "yardstick float")
ratio("base int16", "yardstick int16")
ratio("base gzip", "yardstick gzip")
ratio("base png", "base float")
for kind in ("float", "int16", "gzip", "gzip16"):
    ratio(f"nebulite {kind}", f"ds9 {kind}")
    ratio(f"nebulite {kind}", f"fitspng {kind}")
print(f"  bitmap of 8192 x 8192: {8192*8192/2**20:.0f} MiB; allowed peak RSS {8192*8192/2**20+32:.0f} MiB")
PY
