#!/usr/bin/env bash
# Runs every benchmark script beside this one.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for script in bench/*.sh; do
  [ "$(basename "$script")" = run.sh ] && continue
  echo "== $script"
  bash "$script" || status=1
done
exit $status
