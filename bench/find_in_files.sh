#!/usr/bin/env bash
# Find in Files in the real window against rg
# (bench/find_in_files.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
command -v rg >/dev/null || { echo "ripgrep (rg) is not installed"; exit 1; }
node bench/find_in_files.mjs
