#!/bin/sh
# Times the status bar's line about the pixel under the pointer on the 8192 x 8192 benchmark
# images, one update at a time at random pixels, beside the bare pixel read of each in the
# same run: the float image without coordinates, a copy of it with a gnomonic world
# coordinate description (classic path), one with a gnomonic description, a PC matrix and
# SIP distortion of order 3 (wcslib path), the BITPIX 16 image, and the float image's gzip
# copy (fewer updates: every random row there is a seek in the compressed stream).
#   bench/run_readout_bench.sh [BUILD_DIR [IMAGE_DIR [UPDATES]]]   defaults: build /tmp/nebulite-bench 2000
set -e
build=${1:-build}
dir=${2:-/tmp/nebulite-bench}
updates=${3:-2000}
float=$dir/noise8192.fits
[ -f "$float" ] && [ -f "$float.gz" ] || "$build/make_images" "$dir" 8192 -32 > /dev/null
[ -f "$dir/noise8192_16.fits" ] || "$build/make_images" "$dir" 8192 16 2 30000 > /dev/null
tan=$dir/noise8192_tan.fits
sip=$dir/noise8192_sip.fits
# Copies the float image with the given cards put before its END card.
with_cards() {
    python3 - "$float" "$1" "$2" <<'PY'
import shutil, sys
src, dst, extra = sys.argv[1], sys.argv[2], sys.argv[3]
def card(k, v): return ("%-8s= %20s" % (k, v)).ljust(80).encode()
wcs = [card(*line.split("=", 1)) for line in extra.split(";")]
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
}
[ -f "$tan" ] || with_cards "$tan" "CTYPE1='RA---TAN';CRVAL1=150.0;CRPIX1=4096.5;CDELT1=-0.0002;\
CTYPE2='DEC--TAN';CRVAL2=30.0;CRPIX2=4096.5;CDELT2=0.0002;EQUINOX=2000.0"
[ -f "$sip" ] || with_cards "$sip" "CTYPE1='RA---TAN-SIP';CRVAL1=150.0;CRPIX1=4096.5;\
CTYPE2='DEC--TAN-SIP';CRVAL2=30.0;CRPIX2=4096.5;CDELT1=-0.0002;CDELT2=0.0002;\
PC1_1=0.9998;PC1_2=0.02;PC2_1=-0.02;PC2_2=0.9998;RADESYS='ICRS';\
A_ORDER=3;A_2_0=2.1E-7;A_1_1=-1.3E-7;A_0_2=4.0E-8;A_3_0=1.0E-11;A_1_2=-2.0E-12;\
B_ORDER=3;B_2_0=-3.0E-8;B_1_1=1.7E-7;B_0_2=-2.2E-7;B_0_3=1.5E-11;B_2_1=3.0E-12"
for file in "$float" "$tan" "$sip" "$dir/noise8192_16.fits"; do "$build/readout_pass" "$file" "$updates"; done
"$build/readout_pass" "$float.gz" $(( updates / 20 + 1 ))
