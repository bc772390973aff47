#!/usr/bin/env bash
# The disk-change round over 200 tabs and following a growing log, in the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/tabs.mjs
