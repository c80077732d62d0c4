#!/usr/bin/env bash
# Installs what is missing, builds the viewer and the sample images (not the test suites),
# and opens the viewer on a sample image made by the build (build/samples/starfield.fit;
# build/samples/cube.fiz is a small cube for the movie), or on the files given, which are
# taken relative to the directory this is run from.
set -euo pipefail
caller=$PWD
args=()
for a in "$@"; do
  case $a in
    -*|/*) args+=("$a") ;;
    *) args+=("$caller/$a") ;;
  esac
done
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON
cmake --build build -j"$(nproc)" --target nebulite samples
if [ ${#args[@]} -eq 0 ]; then args=(build/samples/starfield.fit); fi
# The forms of --help run without a window; the viewer itself needs a display.
case ${args[0]} in --*) headless=1 ;; *) headless=0 ;; esac
if [ $headless -eq 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "run.sh: no display: the viewer needs an X (or Wayland) display; DISPLAY is not set" >&2
  exit 1
fi
exec build/nebulite "${args[@]}"
