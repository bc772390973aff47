#!/usr/bin/env bash
# Replace in Files in the real window against sed (bench/replace_in_files.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/replace_in_files.mjs
