#!/bin/sh
# Fails when a C/C++ file of native/ does not match .clang-format; lists the files.
# `scripts/check_format.sh --fix` formats them in place.
set -eu
cd "$(dirname "$0")/.."
format=clang-format-19
files=$(git ls-files 'native/*.cpp' 'native/*.h' 'native/*.c' 'bench/*.c')
if [ "${1:-}" = "--fix" ]; then
  echo "$files" | xargs -r -P "$(nproc)" -n 16 "$format" -i
  exit 0
fi
bad=$(echo "$files" | xargs -r -P "$(nproc)" -n 16 sh -c 'for f; do '"$format"' --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' _)
if [ -n "$bad" ]; then
  echo "These files do not match .clang-format (scripts/check_format.sh --fix formats them):"
  echo "$bad"
  exit 1
fi
