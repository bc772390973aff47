#!/usr/bin/env bash
# Hex searches against their peers, each side a whole process, alternated in
# one run on the same warm files, with the answers compared:
#  - find_bytes of a 16-byte pattern once near the end of a 4 GiB file against
#    grep -c -F and a plain memmem loop over 1 MiB reads;
#  - find_ascii_regex in a 16 MiB mixed binary/ASCII file, one match near the
#    end, against grep -c -a -E: as a whole process, and as the running program
#    repeats it (its buffer kept between searches);
#  - a confirmed Replace All of 10,000 matches in 16 MiB against sed -i
#    followed by sync.
# The files are made in a temporary folder and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
driver="$build/hex_search_driver"
[ -x "$driver" ] || { echo "missing $driver (make bench)"; exit 1; }
runs=${BQ_HEX_BENCH_RUNS:-5}

work=$(mktemp -d /tmp/bq-hex-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
[ "$free_kib" -ge $((6 * 1024 * 1024)) ] || { echo "hex_search.sh needs 6 GiB free in /tmp"; exit 1; }

pattern="Qz7#Kv2!Xm9@Lp4%"  # 16 bytes
head -c $((16 << 20)) /dev/urandom >"$work/block.bin"
for _ in $(seq 255); do cat "$work/block.bin"; done >"$work/big.bin"
head -c $(( (16 << 20) - 4096 )) "$work/block.bin" >>"$work/big.bin"
printf '%s' "$pattern" >>"$work/big.bin"
head -c 4080 /dev/urandom >>"$work/big.bin"
big_offset=$(( (256 << 24) - 4096 ))
rm "$work/block.bin"

python3 - "$work" <<'PY'
import random, sys
random.seed(4)
work = sys.argv[1]
words = [b"alpha", b"beta", b"gamma", b"delta", b"ERROR", b"warning", b"0x1F", b"path/to/file", b"\n"]
out, size = [], 0
while size < (16 << 20) - 8192:
    if random.random() < 0.5:
        piece = b" ".join(random.choice(words) for _ in range(random.randint(1, 12)))
    else:
        piece = bytes(random.randrange(256) for _ in range(random.randint(1, 48)))
    piece = piece.replace(b"needle", b"needl")
    out.append(piece)
    size += len(piece)
mixed = b"".join(out)[: (16 << 20) - 8192]
mixed += b"\xff needle_204863_end \xff" + bytes(random.randrange(128, 256) for _ in range(8192 - 21))
open(f"{work}/mixed.bin", "wb").write(mixed)
print(len(mixed) - 8192 + 2, file=open(f"{work}/mixed.offset", "w"))
# 16 MiB of lines with 10,000 occurrences of the 8-byte word.
random.seed(6)
lines, size, count = [], 0, 0
while size < (16 << 20) - 200:
    n = random.randint(20, 120)
    line = bytes(random.choice(b"abcdefghijklmnopqrstuvwxyz ,.") for _ in range(n))
    if count < 10000 and random.random() < 0.05:
        line += b" FOOBAR12"
        count += 1
    lines.append(line + b"\n")
    size += len(lines[-1])
data = b"".join(lines)
assert data.count(b"FOOBAR12") == 10000, data.count(b"FOOBAR12")
open(f"{work}/replace.txt", "wb").write(data)
PY
mixed_offset=$(cat "$work/mixed.offset")
cat "$work/big.bin" "$work/mixed.bin" "$work/replace.txt" >/dev/null

# shellcheck source=bench/timing.sh
source bench/timing.sh
expect() { [ "$(cat "$work/out.$1")" = "$2" ] || { echo "$1 answered $(cat "$work/out.$1"), expected $2"; exit 1; }; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b) ? "met" : "MISSED" }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"

for _ in $(seq "$runs"); do
  timed ours "$driver" find-bytes "$work/big.bin" "$pattern"; expect ours "$big_offset"
  timed grep grep -c -F -- "$pattern" "$work/big.bin"; expect grep 1
  timed memmem "$driver" memmem "$work/big.bin" "$pattern"; expect memmem "$big_offset"
done
echo "find_bytes 16-byte pattern near the end of 4 GiB: ours $(stats ours); grep -c -F $(stats grep); memmem loop $(stats memmem)"
echo "  speed relative to grep -c -F: $(ratio "$(median grep)" "$(median ours)") median, $(ratio "$(least grep)" "$(least ours)") best;" \
  "to the memmem loop: $(ratio "$(median memmem)" "$(median ours)") median; load $(cut -d' ' -f1-3 /proc/loadavg)" \
  "(target >= 0.8: $(at_least "$(ratio "$(median grep)" "$(median ours)")" 0.8))"

regex='needle_[0-9]+_end'
for _ in $(seq $((runs * 2))); do
  timed rx "$driver" find-regex "$work/mixed.bin" "$regex"; expect rx "$mixed_offset"
  timed grepe grep -c -a -E -- "$regex" "$work/mixed.bin"; expect grepe 1
done
echo "find_ascii_regex in 16 MiB mixed, one match near the end, a whole process: ours $(stats rx); grep -c -a -E $(stats grepe)"
echo "  speed relative to grep -c -a -E: $(ratio "$(median grepe)" "$(median rx)") median, $(ratio "$(least grepe)" "$(least rx)") best;" \
  "load $(cut -d' ' -f1-3 /proc/loadavg) (target >= 0.7: $(at_least "$(ratio "$(median grepe)" "$(median rx)")" 0.7))"
# The same search again and again in one process, as Find next repeats it in the running program.
for _ in $(seq "$runs"); do
  "$driver" find-regex-again "$work/mixed.bin" "$regex" 5 >"$work/out.again"
  [ "$(head -n1 "$work/out.again")" = "$mixed_offset" ] || { echo "find-regex-again answered $(head -n1 "$work/out.again")"; exit 1; }
  for took in $(tail -n1 "$work/out.again"); do times[again]="${times[again]:-} $(awk -v t="$took" 'BEGIN { printf "%d", t * 1000 }')"; done
  timed grepi grep -c -a -E -- "$regex" "$work/mixed.bin"; expect grepi 1
done
echo "find_ascii_regex in 16 MiB mixed, repeated in the running program: ours $(stats again) a search; grep -c -a -E $(stats grepi)"
echo "  speed relative to grep -c -a -E: $(ratio "$(median grepi)" "$(median again)") median, $(ratio "$(least grepi)" "$(least again)") best;" \
  "load $(cut -d' ' -f1-3 /proc/loadavg) (target >= 0.7: $(at_least "$(ratio "$(median grepi)" "$(median again)")" 0.7))"

for _ in $(seq "$runs"); do
  cp "$work/replace.txt" "$work/ours.txt"; sync -f "$work/ours.txt"
  timed rep "$driver" replace "$work/ours.txt" FOOBAR12 BARFOO34; expect rep 10000
  cp "$work/replace.txt" "$work/sed.txt"; sync -f "$work/sed.txt"
  timed sed sh -c 'sed -i "s/FOOBAR12/BARFOO34/g" "$1" && sync "$1"' sh "$work/sed.txt"
  cmp -s "$work/ours.txt" "$work/sed.txt" || { echo "Replace All and sed disagree"; exit 1; }
  rm -f "$work/ours.txt" "$work/sed.txt"
done
echo "replace_hex_matches, 10,000 matches in 16 MiB (preview + confirmed write): ours $(stats rep); sed -i + sync $(stats sed)"
echo "  time relative to sed -i + sync: $(ratio "$(median rep)" "$(median sed)") median, $(ratio "$(least rep)" "$(least sed)") best;" \
  "load $(cut -d' ' -f1-3 /proc/loadavg) (target <= 1.2: $(at_least 1.2 "$(ratio "$(median rep)" "$(median sed)")"))"
if [ -x "$build/hex_search_bench" ]; then
  echo "in memory (16 MiB mixed, one match near the end; no file read, no page faults of a fresh buffer):"
  "$build/hex_search_bench" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR > 1 { gsub("\"", "", $1); printf "  %s %.1f ms\n", $1, $3 }'
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
