#!/usr/bin/env bash
# The line index of a 4 GiB text against wc -l, the start of a random line at
# 1 GiB and at 4 GiB, and a page save in the middle of the 4 GiB file against
# cp (and cp followed by sync -f), all on the same warm files in one run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
bench="$build/large_bench"
[ -x "$bench" ] || { echo "missing $bench (make bench)"; exit 1; }

need_kib=$((20 * 1024 * 1024))
free_kib=$(df -Pk /tmp | awk 'NR == 2 { print $4 }')
[ "$free_kib" -ge "$need_kib" ] || { echo "large.sh needs 20 GiB free in /tmp (has $((free_kib / 1024 / 1024)) GiB)"; exit 1; }

work=$(mktemp -d /tmp/bq-large-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Lines of 1 to 120 letters, 16 MiB of them, repeated to 4 GiB.
awk 'BEGIN { srand(5); s = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789";
             while (total < 16777216) { n = 1 + int(rand() * 120); line = "";
               for (i = 0; i < n; i++) line = line substr(s, 1 + int(rand() * 64), 1);
               print line; total += n + 1 } }' | head -c 16777216 >"$work/block.txt"
for _ in $(seq 256); do cat "$work/block.txt"; done >"$work/big.txt"
head -c $((1 << 30)) "$work/big.txt" >"$work/small.txt"
rm "$work/block.txt"
cat "$work/big.txt" "$work/small.txt" >/dev/null

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
least() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }

# Best wall time of three runs each. A copy's pages are written out and the
# copy removed before the next run, so every run starts alike.
wc_ms=""; cp_ms=""; cp_sync_ms=""
for _ in 1 2 3; do
  start=$(now_ms); wc -l "$work/big.txt" >/dev/null; wc_ms=$(least "$wc_ms" $(( $(now_ms) - start )))
  start=$(now_ms); cp "$work/big.txt" "$work/copy.txt"; cp_ms=$(least "$cp_ms" $(( $(now_ms) - start )))
  sync -f "$work/copy.txt"; rm "$work/copy.txt"
  start=$(now_ms); cp "$work/big.txt" "$work/copy.txt"; sync -f "$work/copy.txt"
  cp_sync_ms=$(least "$cp_sync_ms" $(( $(now_ms) - start ))); rm "$work/copy.txt"
done
cp "$work/big.txt" "$work/save.txt"
sync -f "$work/save.txt"
cat "$work/big.txt" >/dev/null

results=$(BQ_BENCH_LARGE_FILE="$work/big.txt" BQ_BENCH_LARGE_SMALL_FILE="$work/small.txt" \
  BQ_BENCH_LARGE_SAVE_FILE="$work/save.txt" "$bench" --benchmark_format=json 2>/dev/null)
field() {
  echo "$results" | python3 -c '
import json, sys
name, key = sys.argv[1], sys.argv[2]
for b in json.load(sys.stdin)["benchmarks"]:
    if b["name"].startswith(name + "/"):
        print(b[key]); break' "$1" "$2"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

index_ms=$(field BM_LineIndexBuild best_ms)
small_us=$(field BM_LineStartSmallFile median_us)
large_us=$(field BM_LineStartLargeFile median_us)
save_ms=$(field BM_SaveTextPageMiddle best_ms)

echo "peer wc -l ${wc_ms} ms, cp ${cp_ms} ms, cp + sync -f ${cp_sync_ms} ms (4 GiB, warm, best of 3)"
printf 'line index 4 GiB  %8.1f ms (best of 4)  speed relative to wc -l %s (target >= 0.8)\n' "$index_ms" "$(ratio "$wc_ms" "$index_ms")"
printf 'line start median %8.1f us at 1 GiB, %.1f us at 4 GiB  ratio 4 GiB / 1 GiB %s (target: no growth)\n' \
  "$small_us" "$large_us" "$(ratio "$large_us" "$small_us")"
printf 'save page middle  %8.1f ms (best of 3)  ratio to cp %s (target <= 1.3), to cp + sync -f %s\n' "$save_ms" \
  "$(ratio "$save_ms" "$cp_ms")" "$(ratio "$save_ms" "$cp_sync_ms")"
