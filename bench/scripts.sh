#!/usr/bin/env bash
# User scripts in the real window (bench/scripts.mjs): engine start and a
# script's edit of a 1 MiB document, against a bare module worker and the
# same edit in page JavaScript.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/scripts.mjs
