#!/usr/bin/env bash
# Theme switching, theme import, the themes folder's idle poll and its stamp,
# in the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/themes.mjs
