#!/usr/bin/env bash
# Justify paragraph on a 1 MiB selection of paragraphs at right margin 80 in
# the real window (bench/paragraph.mjs) against the whole process `fmt -w 80`.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/paragraph.mjs
