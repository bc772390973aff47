#!/usr/bin/env bash
# The JSON tools in the real window on a generated 5 MiB document
# (bench/json_tools.mjs): Inspect JSON… to its first rows against JSON.parse
# in the page, and Advanced › JSON › Format JSON against `jq .`.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
command -v jq >/dev/null || { echo "jq is missing: run scripts/setup.sh"; exit 1; }
node bench/json_tools.mjs
