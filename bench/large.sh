#!/usr/bin/env bash
# The line index of a 4 GiB text against wc -l, and a page save in the middle
# of the 4 GiB file against cp (and cp followed by sync -f): each side a whole
# process, alternated in one run on the same warm files, answers checked, min
# and median. Then the start of a random line at 1 GiB and at 4 GiB, in
# process for both. BQ_LARGE_GIB sets the big file's size in GiB (default 4;
# the small one is a quarter of it); it needs about 3.4 times that free in /tmp.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
driver="$build/large_driver"
bench="$build/large_bench"
[ -x "$driver" ] && [ -x "$bench" ] || { echo "missing $driver or $bench (make bench)"; exit 1; }
rounds=${BQ_BENCH_ROUNDS:-5}
gib=${BQ_LARGE_GIB:-4}
blocks=$(awk -v g="$gib" 'BEGIN { printf "%d", g * 64 }')

. bench/whole_process.bash
need_disk "$(awk -v g="$gib" 'BEGIN { printf "%.1f", g * 3.4 + 0.5 }')" /tmp large.sh
work=$(mktemp -d /tmp/bq-large-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "load average at start: $(bench_load) on $(nproc) processors"

# Lines of 1 to 120 letters, 16 MiB of them, repeated to the big size.
awk 'BEGIN { srand(5); s = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789";
             while (total < 16777216) { n = 1 + int(rand() * 120); line = "";
               for (i = 0; i < n; i++) line = line substr(s, 1 + int(rand() * 64), 1);
               print line; total += n + 1 } }' >"$work/block.txt"
truncate -s 16777216 "$work/block.txt"
for _ in $(seq "$blocks"); do cat "$work/block.txt"; done >"$work/big.txt"
head -c $((blocks << 22)) "$work/big.txt" >"$work/small.txt"
rm "$work/block.txt"
cp "$work/big.txt" "$work/save.txt"
sync -f "$work/save.txt"
cat "$work/big.txt" "$work/small.txt" "$work/save.txt" >/dev/null

# ---- The line index against wc -l --------------------------------------------
ours=(); peer=()
for _ in $(seq "$rounds"); do
  s=$(now_ns); "$driver" index "$work/big.txt" >"$work/ours.out"; ours+=($(( $(now_ns) - s )))
  s=$(now_ns); wc -l <"$work/big.txt" >"$work/peer.out"; peer+=($(( $(now_ns) - s )))
  cmp -s "$work/ours.out" "$work/peer.out" || { echo "the index counted $(cat "$work/ours.out") breaks, wc -l $(cat "$work/peer.out")"; exit 1; }
done
ratio "$(stats ours "${ours[@]}")" "$(stats "wc-l" "${peer[@]}")" "line index of $gib GiB ($(cat "$work/ours.out") lines)"
speed=$(awk -v a="$(stats ours "${ours[@]}")" -v b="$(stats wc "${peer[@]}")" 'BEGIN { split(a, x, " "); split(b, y, " "); printf "%.2f", y[3] / x[3] }')
verdict "line index of $gib GiB" "$(at_least "$speed" 0.8)" ">= 0.8x the speed of wc -l by median" "speed ${speed}x"

# ---- A page save in the middle against cp --------------------------------------
size=$(stat -c %s "$work/save.txt")
ours=(); peer=(); flushed=()
for _ in $(seq "$rounds"); do
  s=$(now_ns); "$driver" save-page "$work/save.txt" >"$work/ours.out"; ours+=($(( $(now_ns) - s )))
  [ "$(cat "$work/ours.out")" = "$((size - 536))" ] && [ "$(stat -c %s "$work/save.txt")" = "$((size - 536))" ] ||
    { echo "the page save left $(stat -c %s "$work/save.txt") bytes, not $((size - 536))"; exit 1; }
  size=$((size - 536))
  s=$(now_ns); cp "$work/big.txt" "$work/copy.txt"; peer+=($(( $(now_ns) - s )))
  [ "$(stat -c %s "$work/copy.txt")" = "$(stat -c %s "$work/big.txt")" ] || { echo "cp left a short copy"; exit 1; }
  sync -f "$work/copy.txt"; rm "$work/copy.txt"
  s=$(now_ns); cp "$work/big.txt" "$work/copy.txt"; sync -f "$work/copy.txt"; flushed+=($(( $(now_ns) - s )))
  rm "$work/copy.txt"
done
ratio "$(stats ours "${ours[@]}")" "$(stats cp "${peer[@]}")" "save_text_page in the middle of $gib GiB (a streamed rewrite, flushed)" 1.3
ratio "$(stats ours "${ours[@]}")" "$(stats "cp+sync-f" "${flushed[@]}")" "  for scale, against cp + sync -f"

# ---- The start of a random line at 1/4 and at the whole size, in process ----------
results=$(BQ_BENCH_LARGE_FILE="$work/big.txt" BQ_BENCH_LARGE_SMALL_FILE="$work/small.txt" \
  "$bench" --benchmark_filter=BM_LineStart --benchmark_format=json 2>/dev/null)
field() {
  echo "$results" | python3 -c '
import json, sys
name, key = sys.argv[1], sys.argv[2]
for b in json.load(sys.stdin)["benchmarks"]:
    if b["name"].startswith(name + "/"):
        print(b[key]); break' "$1" "$2"
}
small_us=$(field BM_LineStartSmallFile median_us)
large_us=$(field BM_LineStartLargeFile median_us)
growth=$(awk -v a="$large_us" -v b="$small_us" 'BEGIN { printf "%.2f", a / b }')
printf 'large_text_line_start of a random line, median of 400: %.1f us at %s GiB, %.1f us at %s GiB\n' \
  "$small_us" "$(awk -v g="$gib" 'BEGIN { print g / 4 }')" "$large_us" "$gib"
verdict "large_text_line_start at $gib GiB against a quarter of it" "$(at_most "$growth" 1.2)" "no growth with the size (<= 1.2x)" "${growth}x"
echo "load average at end: $(bench_load)"
