#!/usr/bin/env bash
# Macro playback in the real window on a 1 MiB document (bench/macros.mjs),
# against the same changes as plain CodeMirror dispatches.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/macros.mjs
