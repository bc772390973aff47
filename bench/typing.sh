#!/usr/bin/env bash
# Typing with real key events in the real window: against a bare view, and after Format JSON.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/typing.mjs
