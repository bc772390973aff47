#!/usr/bin/env bash
# Recovery restore, typing with checkpoints and the Explorer, in the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/recovery.mjs
