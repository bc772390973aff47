#!/usr/bin/env bash
# Pattern compile times (in process), and a literal and a case-insensitive
# literal counted over 100 MiB of English-like text against grep -c -F and
# grep -c -i -F: both whole processes reading the warm file, alternated in
# one run, the counts checked equal, min and median.
set -euo pipefail
cd "$(dirname "$0")/.."
bench_dir=${BQ_BENCH_DIR:-build-bench}
[ -x "$bench_dir/pattern_bench" ] && [ -x "$bench_dir/pattern_driver" ] ||
  { echo "missing $bench_dir/pattern_bench or pattern_driver (make bench)"; exit 1; }
rounds=${BQ_BENCH_ROUNDS:-7}

. bench/whole_process.bash
need_disk 0.2 /tmp pattern.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text="$work/english.txt"
query="government"
echo "load average at start: $(bench_load) on $(nproc) processors"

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

cat "$text" >/dev/null  # into the page cache

# compare LABEL GREP_FLAGS DRIVER_FLAG: ours and grep alternated, counts equal.
compare() {
  local label=$1 flags=$2 fold=$3 ours=() peer=() s
  for _ in $(seq "$rounds"); do
    s=$(now_ns); "$bench_dir/pattern_driver" count "$query" "$text" $fold >"$work/ours"; ours+=($(( $(now_ns) - s )))
    # grep's output goes to a file, not /dev/null: grep stops at the first match then.
    s=$(now_ns); grep $flags "$query" "$text" >"$work/peer" || true; peer+=($(( $(now_ns) - s )))
    cmp -s "$work/ours" "$work/peer" || { echo "$label: ours counted $(cat "$work/ours"), grep $(cat "$work/peer")"; exit 1; }
  done
  ratio "$(stats ours "${ours[@]}")" "$(stats "grep$(tr -d ' ' <<<"$flags")" "${peer[@]}")" \
    "$label \"$query\" over 100 MiB, $(cat "$work/ours") lines" 1.0
}
compare "literal search" "-c -F" ""
compare "case-insensitive literal search" "-c -i -F" ignore-case

"$bench_dir/pattern_bench" --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR > 1 { gsub("\"", "", $1); printf "compile %s: %.1f us\n", substr($1, 4), $3 / 1000 }'
echo "load average at end: $(bench_load)"
