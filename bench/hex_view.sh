#!/usr/bin/env bash
# The hex view in the real window, under Xvfb: pages of a 4 GiB sparse file
# shown after Page Down and after Go to offset, in five runs.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/hex_view.mjs
