#!/usr/bin/env bash
# The large-text view in the real window: random pages of a 128 MiB file and
# the open of a 1 GiB log, each timed to the frame that shows it.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/large_view.mjs
