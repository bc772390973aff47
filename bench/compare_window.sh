#!/usr/bin/env bash
# The compare dialog's time to its differences in the real window, under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/compare_window.mjs
