#!/usr/bin/env bash
# The line filter, bookmarks and Quick Find in the real window on generated
# files (bench/lines_bookmarks.mjs), against Count all and grep -c.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/lines_bookmarks.mjs
