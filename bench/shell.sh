#!/usr/bin/env bash
# Start-up time against MiniBrowser, and bridge round trips, under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/shell.mjs
