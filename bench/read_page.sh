#!/usr/bin/env bash
# A 64 KiB read_page in the page, under Xvfb; set BQ_BASELINE_BINARY to an editor
# built from an earlier commit to run it side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/read_page.mjs
