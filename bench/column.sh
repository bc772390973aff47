#!/usr/bin/env bash
# Column mode in the real window (bench/column.mjs): typing one character into
# a 10,000 × 8 rectangle against CodeMirror's own typing at 10,000 carets, and
# "Sum selection…" over 100,000 numbers against awk.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/column.mjs
