#!/usr/bin/env bash
# Start-up to the first painted frame and idle memory against MiniBrowser, the
# editor's start-up trace, and bridge round trips, under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
mkdir -p build-bench
cc -O2 -Wall -Wextra -o build-bench/paint_watch bench/paint_watch.c -lX11 -lXext
node bench/shell.mjs
