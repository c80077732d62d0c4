#!/usr/bin/env bash
# Checks that the tracked C++ sources are laid out as .clang-format says, and lists those
# that are not (status 1 when any is); with --fix, rewrites them in place instead.
#   bash scripts/format.sh [--fix] [FILE ...]    default: every tracked .cpp and .h
# Uses clang-format-14 (Debian 12's; the layout differs between versions), else clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
tool=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$tool" ]; then
  echo "format: clang-format is not installed (apt-get install clang-format-14)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then files=("$@"); else mapfile -t files < <(git ls-files '*.cpp' '*.h'); fi
if [ $fix = 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 25 -P "$(nproc)" "$tool" -i --style=file
  exit 0
fi
unformatted=$(printf '%s\0' "${files[@]}" | xargs -0 -n 25 -P "$(nproc)" \
  "$tool" --dry-run --style=file 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "$unformatted"
  echo "format: $(echo "$unformatted" | wc -l) file(s) not formatted; bash scripts/format.sh --fix rewrites them" >&2
  exit 1
fi
