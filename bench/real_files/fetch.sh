#!/usr/bin/env bash
# Downloads the Debian packages that ship FITS images and unpacks each into DIR/<package>
# (default /tmp/nebulite-real-files), without installing them. Needs apt-get (run
# 'apt-get update' once first) and dpkg-deb; nothing is written into the repository.
set -euo pipefail
dir=${1:-/tmp/nebulite-real-files}
# Found with: apt-file search --regexp '\.(fits|fit|fts|fits\.gz|fit\.gz|fz|fits\.fz)$'
# (the astrometry.net index packages are left out: their files hold tables, no image).
packages=(eso-midas eso-midas-testdata fityk ftools-fv grace healpy-data iraf-noao iraf-rvsao
  libastro-fits-cfitsio-perl munipack-core pdl python-drizzle-testdata python3-asdf
  python3-astropy python3-astroquery python3-astroscrappy python3-ccdproc python3-fitsio
  python3-numpy python3-photutils python3-pydl python3-pyraf python3-pysynphot python3-pyvo
  python3-radio-beam python3-regions python3-reproject python3-skimage python3-sncosmo
  python3-spectral-cube python3-stsci.tools python3-sunpy python3-synphot)
mkdir -p "$dir/debs"
cd "$dir/debs"
apt-get download "${packages[@]}"
for deb in *.deb; do
  name=${deb%%_*}
  [ -d "$dir/$name" ] || { mkdir -p "$dir/$name" && dpkg-deb -x "$deb" "$dir/$name"; }
done
echo "unpacked ${#packages[@]} packages into $dir"
