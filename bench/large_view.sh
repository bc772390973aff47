#!/usr/bin/env bash
# The large-text view in the real window: a random page offset until its text
# shows, 200 times, on a generated file with its line index built.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/large_view.mjs
