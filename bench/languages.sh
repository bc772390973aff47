#!/usr/bin/env bash
# Languages and symbols in the real window: symbols of a 100,000-line file,
# a language switch on 1 MiB, the live preview of 1 MiB of Markdown and sticky
# scroll while scrolling 50,000 lines, each beside its bare counterpart.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/brightquill ] || make build
node bench/languages.mjs
