#!/usr/bin/env bash
# compute_hashes of a 1 GiB file against md5sum, sha1sum and sha256sum, and a
# 16 MiB safe write against cp followed by sync -f, in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
bench="$build/files_bench"
[ -x "$bench" ] || { echo "missing $bench (make bench)"; exit 1; }

work=$(mktemp -d /tmp/bq-files-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
head -c $((1 << 30)) /dev/urandom >"$work/hash.bin"
head -c $((16 << 20)) /dev/urandom >"$work/copy.bin"
cat "$work/hash.bin" >/dev/null

# Best wall time of three runs, in milliseconds.
best_ms() {
  local best=""
  for _ in 1 2 3; do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

copy_and_sync() {
  cp "$work/copy.bin" "$work/copy-target.bin"
  sync -f "$work/copy-target.bin"
}

md5=$(best_ms md5sum "$work/hash.bin")
sha1=$(best_ms sha1sum "$work/hash.bin")
sha256=$(best_ms sha256sum "$work/hash.bin")
copy_total=0
for _ in $(seq 10); do copy_total=$((copy_total + $(best_ms copy_and_sync))); done
copy=$(awk -v t="$copy_total" 'BEGIN { printf "%.1f", t / 10 }')

results=$(BQ_BENCH_HASH_FILE="$work/hash.bin" "$bench" --benchmark_format=csv 2>/dev/null)
ours() { echo "$results" | awk -F, -v n="$1" 'index($1, "\"" n) == 1 { print $3 }' | head -n1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

m=$(ours BM_ComputeHashes_md5/); c=$(ours BM_ComputeHashes_crc32/); s1=$(ours BM_ComputeHashes_sha1/)
s2=$(ours BM_ComputeHashes_sha256/); all=$(ours BM_ComputeHashes_all/); sw=$(ours BM_SafeWrite16MiB/)
slowest=$(printf '%s\n' "$m" "$c" "$s1" "$s2" | sort -g | tail -n1)

echo "peer md5sum ${md5} ms, sha1sum ${sha1} ms, sha256sum ${sha256} ms, cp+sync -f ${copy} ms"
printf 'md5     %8.1f ms  ratio to md5sum    %s (target <= 1.1)\n' "$m" "$(ratio "$m" "$md5")"
printf 'sha1    %8.1f ms  ratio to sha1sum   %s (target <= 1.1)\n' "$s1" "$(ratio "$s1" "$sha1")"
printf 'sha256  %8.1f ms  ratio to sha256sum %s (target <= 1.1)\n' "$s2" "$(ratio "$s2" "$sha256")"
printf 'crc32   %8.1f ms  ratio to md5sum    %s\n' "$c" "$(ratio "$c" "$md5")"
printf 'all 4   %8.1f ms  ratio to slowest single (%s ms) %s (target <= 1.3)\n' "$all" "$slowest" "$(ratio "$all" "$slowest")"
printf 'safe write 16 MiB %.1f ms  ratio to cp + sync -f %s (target <= 1.5)\n' "$sw" "$(ratio "$sw" "$copy")"
