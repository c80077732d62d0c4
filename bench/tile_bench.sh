#!/bin/bash
# Times `nebulite --export` of tile-compressed and extension images in one hyperfine run,
# side by side with their baselines, and prints the medians, the ratios and peak RSS:
#   - an 8192 x 8192 BITPIX -32 image, RICE_1 with quantisation (fpack's default, q 4) in
#     an extension, against `funpack -S` of the same file (libcfitsio-bin);
#   - the same image as a plain IMAGE extension behind an empty primary, against the same
#     image as the primary HDU.
#   bench/tile_bench.sh [BUILD_DIR [IMAGE_DIR [RUNS]]]   defaults: build /tmp/nebulite-bench 5
set -e
build=${1:-build}
dir=${2:-/tmp/nebulite-bench}
runs=${3:-5}
float=$dir/noise8192.fits
rice=$dir/noise8192_rice.fits.fz
ext=$dir/noise8192_ext.fits
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
[ -f "$float" ] || "$build/make_images" "$dir" 8192 -32 > /dev/null
[ -f "$rice" ] || fpack -S -r -q 4 "$float" > "$rice"
[ -f "$ext" ] || "$build/make_extension" "$float" "$ext"

names=("funpack rice" "nebulite rice" "nebulite primary" "nebulite extension"
       "1 thread rice" "1 thread extension" "1 thread primary")
cmds=("funpack -S $rice"
      "$build/nebulite --export $out/r.bmp $rice"
      "$build/nebulite --export $out/p.bmp $float"
      "$build/nebulite --export $out/e.bmp $ext"
      "env NEBULITE_THREADS=1 $build/nebulite --export $out/r1.bmp $rice"
      "env NEBULITE_THREADS=1 $build/nebulite --export $out/e1.bmp $ext"
      "env NEBULITE_THREADS=1 $build/nebulite --export $out/p1.bmp $float")
json=$out/times.json
hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" "${cmds[@]}" > /dev/null 2>&1
printf '%s\n' "${names[@]}" > "$out/names"
for cmd in "${cmds[@]}"; do
    /usr/bin/time -f %M $cmd 2>&1 > /dev/null | tail -n 1
done > "$out/rss"
cmp -s "$out/p.bmp" "$out/e.bmp" && echo "extension picture = primary picture" ||
    echo "EXTENSION PICTURE DIFFERS"

python3 - "$json" "$out/names" "$out/rss" "$runs" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
names = open(sys.argv[2]).read().split("\n")[:len(results)]
rss = dict(zip(names, (int(k) / 1024 for k in open(sys.argv[3]).read().split())))
med = {n: statistics.median(r["times"]) for n, r in zip(names, results)}
print(f"medians of {sys.argv[4]} runs (warm page cache); peak RSS of one run")
for n, r in zip(names, results):
    print(f"  {n:20s} {med[n]*1000:8.0f} ms   {rss[n]:7.1f} MiB   {r['command']}")
bitmap = 8192 * 8192 / 2**20
def ratio(a, b, goal):
    print(f"  {a} / {b}: {med[a]/med[b]:.2f} (goal <= {goal})")
print("ratios")
ratio("nebulite rice", "funpack rice", 1.5)
ratio("1 thread rice", "funpack rice", 1.5)
ratio("nebulite extension", "nebulite primary", 1.1)
ratio("1 thread extension", "1 thread primary", 1.1)
print(f"  peak RSS of nebulite rice: {rss['nebulite rice']:.0f} MiB = bitmap {bitmap:.0f} MiB "
      f"+ {rss['nebulite rice'] - bitmap:.0f} MiB (goal <= bitmap + 48 MiB)")
PY
