#!/usr/bin/env bash
# Find and Replace in the real window on a generated 16 MiB document, against
# peers on the same page and grep and sed (bench/search.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
[ -d web/node_modules ] || (cd web && npm ci)
node bench/search.mjs
