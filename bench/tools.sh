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

echo "load average at start: $(bench_load) on $(nproc) processors"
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
ratio "$(stats ours "${ours[@]}")" "$(stats "cat|cat" "${peer[@]}")" "capture of 100 MiB from cat" 1.5

"$tool" cancel 20 | tee "$work/cancel"
dead=$(awk -F'median | ms, worst ' '/no process of the group runs/ { print $2 }' "$work/cancel")
worst=$(awk -F'worst | ms$' '/no process of the group runs/ { print $2 }' "$work/cancel")
verdict "cancel of a tool with 20 sleeping children until none of them runs" "$(at_most "$dead" 99.9)" \
  "< 100 ms by the median of 20" "median $dead ms, worst $worst ms"
echo "load average at end: $(bench_load)"
