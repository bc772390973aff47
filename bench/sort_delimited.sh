#!/usr/bin/env bash
# Advanced sort of 1,000,000 lines against GNU sort, and the delimited grid's
# first page and paging on a 100,000-row CSV, in the real window
# (bench/sort_delimited.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/sort_delimited.mjs
