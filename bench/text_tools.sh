#!/usr/bin/env bash
# The text tools in the real window on generated English (bench/text_tools.mjs):
# Uppercase selection and Sort lines ascending on 16 MiB against bare
# toUpperCase plus one replace and GNU sort, and every toolbox entry on 1 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/text_tools.mjs
