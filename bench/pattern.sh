#!/usr/bin/env bash
# Pattern compile times, and literal search over 100 MiB of English-like text
# against grep -c -F and grep -c -i -F on the same file in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bench_dir=${BQ_BENCH_DIR:-build-bench}
[ -x "$bench_dir/pattern_bench" ] || make bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text="$work/english.txt"
query="government"

# 100 MiB of lines of words drawn with English-like frequencies.
perl -e '
  srand(7);
  my @common = qw(the of and to a in is it you that he was for on are with as I his they be at one have this
    from or had by hot but some what there we can out other were all your when up use word how said an each she);
  my @rare = qw(government people country number between always example important children program system
    question during without business service another against information development national);
  my $size = 0;
  while ($size < 100 * 1024 * 1024) {
    my @line;
    my $words = 8 + int(rand(8));
    for (1 .. $words) {
      my $r = rand();
      push @line, $r < 0.97 ? $common[int(rand(@common))] : $rare[int(rand(@rare))];
    }
    $line[0] = ucfirst $line[0];
    my $out = join(" ", @line) . ".\n";
    $size += length $out;
    print $out;
  }' > "$text"

seconds() {  # best of three wall-clock runs of a command, in seconds
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/out"  # not /dev/null: grep stops at the first match then
    end=$(date +%s.%N)
    best=$(echo "$end $start $best" | awk '{d = $1 - $2; if ($3 == "" || d < $3) print d; else print $3}')
  done
  echo "$best"
}

cat "$text" >/dev/null  # into the page cache
grep_plain=$(seconds grep -c -F "$query" "$text")
grep_fold=$(seconds grep -c -i -F "$query" "$text")
echo "grep -c -F: $(grep -c -F "$query" "$text") lines in ${grep_plain}s"
echo "grep -c -i -F: $(grep -c -i -F "$query" "$text") lines in ${grep_fold}s"

out="$work/bench.json"
BQ_PATTERN_TEXT="$text" BQ_PATTERN_QUERY="$query" "$bench_dir/pattern_bench" \
  --benchmark_out="$out" --benchmark_out_format=json
ms() { grep -A12 "\"name\": \"$1/" "$out" | awk -F': ' '/"real_time"/ {gsub(",", "", $2); print $2; exit}'; }
for kind in "SearchLiteral:in memory" "ReadAndSearchLiteral:file read each time"; do
  name=${kind%%:*}
  label=${kind#*:}
  ours_plain=$(ms "BM_$name")
  ours_fold=$(ms "BM_${name}CaseInsensitive")
  awk -v o="$ours_plain" -v g="$grep_plain" -v l="$label" \
    'BEGIN { printf "literal search (%s): %.0f ms, %.2fx the time of grep -c -F\n", l, o, o / 1000 / g }'
  awk -v o="$ours_fold" -v g="$grep_fold" -v l="$label" \
    'BEGIN { printf "case-insensitive literal search (%s): %.0f ms, %.2fx the time of grep -c -i -F\n", l, o, o / 1000 / g }'
done
