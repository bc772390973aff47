#!/usr/bin/env bash
# compute_hashes of a 1 GiB file, each algorithm alone and all four in one
# pass, against `openssl dgst` (the same library's digests, so SHA-1 and
# SHA-256 run on the same processor extensions) with coreutils' md5sum,
# sha1sum and sha256sum for scale; and a 16 MiB safe write against cp followed
# by sync -f. Every side is a whole process, alternated in one run on warm
# files, answers checked equal, min and median.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
driver="$build/documents_driver"
[ -x "$driver" ] || { echo "missing $driver (make bench)"; exit 1; }
rounds=${BQ_BENCH_ROUNDS:-5}

. bench/whole_process.bash
need_disk 1.2 /tmp files.sh
work=$(mktemp -d /tmp/bq-files-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "load average at start: $(bench_load) on $(nproc) processors"
head -c $((1 << 30)) /dev/urandom >"$work/hash.bin"
head -c $((16 << 20)) /dev/urandom >"$work/copy.bin"
cat "$work/hash.bin" "$work/copy.bin" >/dev/null

# ---- Hashes ----------------------------------------------------------------
declare -A times
timed() {  # name command…: one run, its time appended to the named list, its output kept
  local name=$1; shift
  local s; s=$(now_ns)
  "$@" >"$work/out.$name"
  times[$name]="${times[$name]:-} $(( $(now_ns) - s ))"
}
for _ in $(seq "$rounds"); do
  for algorithm in md5 sha1 sha256; do
    timed "ours-$algorithm" "$driver" hash "$algorithm" "$work/hash.bin"
    timed "openssl-$algorithm" openssl dgst "-$algorithm" -r "$work/hash.bin"
    timed "coreutils-$algorithm" "${algorithm}sum" "$work/hash.bin"
    ours=$(awk '{ print $2 }' "$work/out.ours-$algorithm")
    for peer in openssl coreutils; do
      [ "$ours" = "$(cut -d' ' -f1 "$work/out.$peer-$algorithm")" ] || { echo "$algorithm digests differ ($peer)"; exit 1; }
    done
  done
  timed ours-crc32 "$driver" hash crc32 "$work/hash.bin"
  timed ours-all "$driver" hash md5,crc32,sha1,sha256 "$work/hash.bin"
done
line() { stats "$1" ${times[$1]}; }
median_of() { line "$1" | cut -d' ' -f3; }
for algorithm in md5 sha1 sha256; do
  ratio "$(line "ours-$algorithm")" "$(line "openssl-$algorithm")" "compute_hashes $algorithm of 1 GiB against openssl dgst -$algorithm" 1.1
  ratio "$(line "ours-$algorithm")" "$(line "coreutils-$algorithm")" "  for scale, against coreutils ${algorithm}sum"
done
ratio "$(line ours-crc32)" "$(line ours-md5)" "compute_hashes crc32 of 1 GiB against our md5"
slowest=$(for a in md5 crc32 sha1 sha256; do echo "$(median_of "ours-$a") ours-$a"; done | sort -g | tail -n1 | cut -d' ' -f2)
ratio "$(line ours-all)" "$(line "$slowest")" "compute_hashes of all four in one pass against the slowest single one (${slowest#ours-})" 1.3

# ---- Safe write ----------------------------------------------------------------
cp "$work/copy.bin" "$work/ours.bin"
cp "$work/copy.bin" "$work/cp.bin"
sync -f "$work"
ours=(); peer=()
for _ in $(seq $((rounds * 2))); do
  s=$(now_ns); "$driver" write "$work/copy.bin" "$work/ours.bin" >/dev/null; ours+=($(( $(now_ns) - s )))
  s=$(now_ns); cp "$work/copy.bin" "$work/cp.bin"; sync -f "$work/cp.bin"; peer+=($(( $(now_ns) - s )))
  cmp -s "$work/ours.bin" "$work/copy.bin" && cmp -s "$work/cp.bin" "$work/copy.bin" || { echo "a written copy differs"; exit 1; }
done
ratio "$(stats ours "${ours[@]}")" "$(stats "cp+sync-f" "${peer[@]}")" "safe write of 16 MiB over an existing file" 1.5
echo "load average at end: $(bench_load)"
