#!/usr/bin/env bash
# The two drawing modes of the shell side by side in the real window, under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/drawing.mjs
