#!/bin/sh
# Times the status bar's line about the pixel under the pointer on the 8192 x 8192 benchmark
# images, one update at a time at random pixels, beside the bare pixel read of each in the
# same run: the float image without coordinates, a copy of it with a gnomonic world
# coordinate description, the BITPIX 16 image, and the float image's gzip copy (fewer
# updates: every random row there is a seek in the compressed stream).
#   bench/run_readout_bench.sh [BUILD_DIR [IMAGE_DIR [UPDATES]]]   defaults: build /tmp/nebulite-bench 2000
set -e
build=${1:-build}
dir=${2:-/tmp/nebulite-bench}
updates=${3:-2000}
float=$dir/noise8192.fits
[ -f "$float" ] && [ -f "$float.gz" ] || "$build/make_images" "$dir" 8192 -32 > /dev/null
[ -f "$dir/noise8192_16.fits" ] || "$build/make_images" "$dir" 8192 16 2 30000 > /dev/null
tan=$dir/noise8192_tan.fits
if [ ! -f "$tan" ]; then
    python3 - "$float" "$tan" <<'PY'
import shutil, sys
src, dst = sys.argv[1], sys.argv[2]
def card(k, v): return ("%-8s= %20s" % (k, v)).ljust(80).encode()
wcs = [card("CTYPE1", "'RA---TAN'"), card("CRVAL1", "150.0"), card("CRPIX1", "4096.5"),
       card("CDELT1", "-0.0002"), card("CTYPE2", "'DEC--TAN'"), card("CRVAL2", "30.0"),
       card("CRPIX2", "4096.5"), card("CDELT2", "0.0002"), card("EQUINOX", "2000.0")]
with open(src, "rb") as f, open(dst, "wb") as g:
    head = b""
    while True:
        block = f.read(2880)
        head += block
        cards = [head[i:i + 80] for i in range(0, len(head), 80)]
        if any(c.startswith(b"END     ") for c in cards): break
    cards = [c for c in cards if c.strip()]
    end = cards.index(b"END".ljust(80))
    cards = cards[:end] + wcs + [b"END".ljust(80)]
    out = b"".join(cards)
    g.write(out + b" " * (-len(out) % 2880))
    shutil.copyfileobj(f, g, 1 << 24)
PY
fi
for file in "$float" "$tan" "$dir/noise8192_16.fits"; do "$build/readout_pass" "$file" "$updates"; done
"$build/readout_pass" "$float.gz" $(( updates / 20 + 1 ))
