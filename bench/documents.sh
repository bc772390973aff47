#!/usr/bin/env bash
# open_file of a 16 MiB UTF-8 file (read, hash, validate and copy) against
# `openssl dgst -sha256` of the same file: both whole processes hashing with
# OpenSSL's SHA-256, alternated in one run on the warm file, the digests
# checked equal, min and median. Then the median read_text_page at random
# offsets of a 1 GiB and a 10 GiB file, in process for both (needs 12 GiB
# free, else those rows are skipped). The files live in a temporary folder,
# removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
driver="$build/documents_driver"
bench="$build/documents_bench"
[ -x "$driver" ] && [ -x "$bench" ] || { echo "missing $driver or $bench (make bench)"; exit 1; }
rounds=${BQ_BENCH_ROUNDS:-11}

. bench/whole_process.bash
work=$(mktemp -d /tmp/bq-documents-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
need_disk 0.2 "$(dirname "$work")" documents.sh
echo "load average at start: $(bench_load) on $(nproc) processors"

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
cat "$work/open.txt" >/dev/null

# ---- open_file against openssl dgst -sha256 ---------------------------------
size=$(stat -c %s "$work/open.txt")
answer=$("$driver" open "$work/open.txt")
digest=$(openssl dgst -sha256 -r "$work/open.txt" | cut -d' ' -f1)
[ "${answer%% *}" = "$digest" ] || { echo "open_file's hash ${answer%% *} differs from openssl's $digest"; exit 1; }
ours=(); peer=()
for _ in $(seq "$rounds"); do
  s=$(now_ns); "$driver" open "$work/open.txt" >"$work/ours.out"; ours+=($(( $(now_ns) - s )))
  s=$(now_ns); openssl dgst -sha256 -r "$work/open.txt" >"$work/peer.out"; peer+=($(( $(now_ns) - s )))
  [ "$(cut -d' ' -f1 "$work/ours.out")" = "$(cut -d' ' -f1 "$work/peer.out")" ] || { echo "the digests differ"; exit 1; }
done
ratio "$(stats ours "${ours[@]}")" "$(stats "openssl-dgst-sha256" "${peer[@]}")" \
  "open_file of $size bytes of UTF-8 ($(cut -d' ' -f2 <<<"$answer") bytes of text)" 1.5
sha=(); for _ in $(seq 3); do s=$(now_ns); sha256sum "$work/open.txt" >/dev/null; sha+=($(( $(now_ns) - s ))); done
echo "  for scale, coreutils sha256sum (no SHA extensions): $(stats sha256sum "${sha[@]}" | cut -d' ' -f2-3 | awk '{ print "min " $1 " ms, median " $2 " ms" }')"

# ---- read_text_page at 1 GiB and at 10 GiB, in process -------------------------
if short=$(disk_short 12 "$(dirname "$work")" "the read_text_page rows of 1 GiB and 10 GiB files"); then
  echo "skipped: $short"
  exit 0
fi
for _ in $(seq 16); do cat "$work/block.txt"; done >"$work/page-1g.txt"
for _ in $(seq 160); do cat "$work/block.txt"; done >"$work/page-10g.txt"
results=$(BQ_BENCH_PAGE_SMALL="$work/page-1g.txt" BQ_BENCH_PAGE_LARGE="$work/page-10g.txt" \
  "$bench" --benchmark_filter='BM_ReadTextPage' --benchmark_format=csv 2>/dev/null)
field() { echo "$results" | awk -F, -v n="$1" 'index($1, "\"" n) == 1 { print $3 }' | head -n1; }
small_us=$(field BM_ReadTextPageSmall)
large_us=$(field BM_ReadTextPageLarge)
growth=$(awk -v a="$large_us" -v b="$small_us" 'BEGIN { printf "%.2f", a / b }')
printf 'read_text_page, median of 2,000 random offsets: %.1f us at 1 GiB, %.1f us at 10 GiB\n' "$small_us" "$large_us"
verdict "read_text_page 10 GiB against 1 GiB" "$(at_most "$growth" 1.2)" "< 1.2x (no growth with the size)" "${growth}x"
echo "load average at end: $(bench_load)"
