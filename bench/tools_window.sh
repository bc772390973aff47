#!/usr/bin/env bash
# Frame times of the real window while a tool streams its output, under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/tools_window.mjs
