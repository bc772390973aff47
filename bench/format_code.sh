#!/usr/bin/env bash
# Format code in the real window (bench/format_code.mjs): Format JSON or XML
# on a generated 5 MiB JSON document against `jq . file > /dev/null`.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/format_code.mjs
