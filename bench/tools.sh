#!/usr/bin/env bash
# Captured tool runs: capturing 100 MiB from cat (1 MiB kept) against
# `cat file | cat > /dev/null` on the same warm text file, as whole processes
# alternated in one run; then cancelling a tool with 20 sleeping children.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
tool="$build/tools_tool"
[ -x "$tool" ] || { echo "missing $tool (make bench)"; exit 1; }
rounds=${BQ_BENCH_ROUNDS:-11}
work=$(mktemp -d /tmp/bq-tools-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

. bench/whole_process.bash

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors (other builds run beside this)"
head -c $((76 << 20)) /dev/urandom | base64 -w 76 >"$work/data"
truncate -s $((100 << 20)) "$work/data"
cat "$work/data" >/dev/null

answer=$("$tool" capture "$work/data")
[ "$answer" = "1048576 truncated" ] || { echo "unexpected capture answer: $answer"; exit 1; }
ours=() peer=()
for _ in $(seq "$rounds"); do
  t=$(now_ns); "$tool" capture "$work/data" >/dev/null; ours+=($(( $(now_ns) - t )))
  t=$(now_ns); sh -c 'cat "$1" | cat > /dev/null' sh "$work/data"; peer+=($(( $(now_ns) - t )))
done
ratio "$(stats ours "${ours[@]}")" "$(stats "cat|cat" "${peer[@]}")" "capture of 100 MiB from cat"

"$tool" cancel 20
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
