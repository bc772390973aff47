#!/usr/bin/env bash
# open_file of a 16 MiB UTF-8 file against sha256sum of the same file, and the
# median read_text_page at random offsets of a 1 GiB and a 10 GiB file, in the
# same run. The files are made in a temporary folder and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
bench="$build/documents_bench"
[ -x "$bench" ] || { echo "missing $bench (make bench)"; exit 1; }

work=$(mktemp -d /tmp/bq-documents-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((12 * 1024 * 1024)) ]; then
  echo "needs 12 GiB free in $(dirname "$work")"
  exit 1
fi

# 64 MiB of UTF-8 lines with two-, three- and four-byte characters and CR LF.
python3 - "$work/block.txt" <<'PY'
import random, sys
random.seed(5)
words = ["alpha", "beta", "caf\u00e9", "\u20ac100", "na\u00efve", "\U0001F600", "\u65e5\u672c\u8a9e", "x" * 12]
lines, size = [], 0
while size < 64 << 20:
    line = " ".join(random.choice(words) for _ in range(random.randint(3, 14))) + random.choice(["\n", "\r\n"])
    data = line.encode()
    lines.append(data)
    size += len(data)
block = b"".join(lines)
cut = block.rfind(b"\n", 0, 64 << 20) + 1
open(sys.argv[1], "wb").write(block[:cut])
PY
python3 - "$work/block.txt" "$work/open.txt" <<'PY'
import sys
data = open(sys.argv[1], "rb").read(16 << 20)
open(sys.argv[2], "wb").write(data[: data.rfind(b"\n") + 1])
PY
for _ in $(seq 16); do cat "$work/block.txt"; done >"$work/page-1g.txt"
for _ in $(seq 160); do cat "$work/block.txt"; done >"$work/page-10g.txt"
cat "$work/open.txt" >/dev/null

# Best wall time of ten runs, in milliseconds with one decimal.
best_ms() {
  local best=""
  for _ in $(seq 10); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    local us=$(( (end - start) / 1000 ))
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }'
}

sha256=$(best_ms sha256sum "$work/open.txt")
results=$(BQ_BENCH_TEXT_FILE="$work/open.txt" BQ_BENCH_PAGE_SMALL="$work/page-1g.txt" \
  BQ_BENCH_PAGE_LARGE="$work/page-10g.txt" "$bench" --benchmark_format=csv 2>/dev/null)
ours() { echo "$results" | awk -F, -v n="$1" 'index($1, "\"" n) == 1 { print $3 }' | head -n1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

open_ms=$(ours BM_OpenFile16MiB)
small_us=$(ours BM_ReadTextPageSmall)
large_us=$(ours BM_ReadTextPageLarge)
echo "peer sha256sum of $(stat -c %s "$work/open.txt") bytes: ${sha256} ms"
printf 'open_file 16 MiB     %8.2f ms  ratio to sha256sum %s (target <= 1.5)\n' "$open_ms" "$(ratio "$open_ms" "$sha256")"
printf 'read_text_page 1 GiB  median %7.1f us\n' "$small_us"
printf 'read_text_page 10 GiB median %7.1f us  ratio to 1 GiB %s (target < 1.2)\n' "$large_us" "$(ratio "$large_us" "$small_us")"
