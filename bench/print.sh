#!/usr/bin/env bash
# Printing in the real window (bench/print.mjs): File › Print of 10,000
# numbered lines into a PDF file against the same text as one bare <pre>
# through the same print operation.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/print.mjs
