#!/usr/bin/env bash
# Per-transaction cost of each feature area in the real window's page, against
# a bare editor view of the same build (bench/edit_cost.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
[ -d web/node_modules ] || (cd web && npm ci)
node bench/edit_cost.mjs
