#!/usr/bin/env bash
# View toggles, zoom and the document map in the real window, beside bare
# CodeMirror views on the same page, under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/view.mjs
