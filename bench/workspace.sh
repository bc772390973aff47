#!/usr/bin/env bash
# Find in Files against ripgrep, and the workspace file list against
# find | sort, in the same run, over a generated tree (20,000 files, over
# 1 GiB of source-like text, the same for every run) and over /usr/include.
# Rules matched to ours: hidden entries left out, no ignore files, links not
# followed, binary files skipped, case-sensitive, line and column numbers.
set -euo pipefail
cd "$(dirname "$0")/.."
bench_dir=${BQ_BENCH_DIR:-build-bench}
[ -x "$bench_dir/workspace_bench" ] || make bench >/dev/null
command -v rg >/dev/null || { echo "ripgrep (rg) is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

# 200 folders of 100 files, 28 to 84 KiB each, built from a pool of generated
# lines; a few hundred lines carry the two marker forms the queries look for.
perl -e '
  use strict;
  srand(20251221);
  my ($root) = @ARGV;
  my @words = qw(int char const static void return if else for while struct unsigned size_t buffer length
    count index value result error state config handle node list item table entry next prev data offset
    begin end flags mode path name file read write open close init free alloc copy move swap find);
  my @pool;
  for (1 .. 65536) {
    my $indent = " " x (2 * int(rand(4)));
    my $n = 3 + int(rand(9));
    my @w = map { $words[int(rand(@words))] } 1 .. $n;
    my $shape = rand();
    my $line = $shape < 0.3 ? "$indent$w[0] $w[1] = $w[2]($w[3], $w[4]);"
             : $shape < 0.5 ? "$indent/* " . join(" ", @w) . " */"
             : $shape < 0.6 ? ""
             : $indent . join("_", @w[0 .. 1]) . "(" . join(", ", @w[2 .. $#w]) . ") {";
    push @pool, "$line\n";
  }
  my @alpha = ("a" .. "z");
  my $files = 0;
  for my $f (0 .. 199) {
    my $dir = sprintf("%s/mod%02d/part%03d", $root, $f % 20, $f);
    system("mkdir", "-p", $dir) == 0 or die;
    for my $k (0 .. 99) {
      my $size = 28672 + int(rand(57344));
      my $text = "";
      while (length($text) < $size) {
        my $r = rand();
        if ($r < 0.000012) {
          $text .= "  frobnicate_widget(state, $k);\n";
        } elsif ($r < 0.000024) {
          my $w = join("", map { $alpha[int(rand(26))] } 1 .. (3 + int(rand(5))));
          $text .= sprintf("  zq_%s_%03d(handle);\n", $w, int(rand(1000)));
        } else {
          $text .= $pool[int(rand(@pool))];
        }
      }
      open(my $out, ">", sprintf("%s/file%03d.c", $dir, $k)) or die;
      print $out $text;
      close($out);
      $files++;
    }
  }
  # Hidden entries that both searches leave out.
  system("mkdir", "-p", "$root/.git/objects") == 0 or die;
  for my $k (0 .. 9) {
    open(my $out, ">", "$root/.git/objects/o$k") or die;
    print $out "frobnicate_widget zq_hidden_000\n" x 10;
    close($out);
  }
' "$tree"

seconds() {  # best of three wall-clock runs of a command, in seconds
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/out"  # not /dev/null: ripgrep stops at the first match then
    end=$(date +%s.%N)
    best=$(echo "$end $start $best" | awk '{d = $1 - $2; if ($3 == "" || d < $3) print d; else print $3}')
  done
  echo "$best"
}

rg_search() { rg --no-config --no-ignore --line-number --column "$@"; }
list_sorted() { find "$1" -type f | LC_ALL=C sort; }

measure() {  # name root literal regex
  local name=$1 root=$2 literal=$3 regex=$4
  find "$root" -type f -not -path '*/.*' -exec cat {} + >/dev/null 2>&1 || true  # warm cache
  echo "-- $name: $(find "$root" -type f | wc -l) files, $(du -sh --apparent-size "$root" | cut -f1)"
  local rg_literal rg_regex find_time
  rg_literal=$(seconds rg_search --fixed-strings -- "$literal" "$root")
  local literal_lines; literal_lines=$(rg_search --fixed-strings -- "$literal" "$root" | wc -l)
  rg_regex=$(seconds rg_search -- "$regex" "$root")
  local regex_lines; regex_lines=$(rg_search -- "$regex" "$root" | wc -l)
  find_time=$(seconds list_sorted "$root")

  local out="$work/$name.json"
  BQ_BENCH_ROOT="$root" BQ_BENCH_LITERAL="$literal" BQ_BENCH_REGEX="$regex" "$bench_dir/workspace_bench" \
    --benchmark_out="$out" --benchmark_out_format=json >/dev/null
  field() { grep -E -A20 "\"name\": \"$1[/\"]" "$out" | awk -F': ' -v key="\"$2\"" '$1 ~ key {gsub(",", "", $2); print $2; exit}'; }
  local ours_literal ours_regex ours_one ours_files ours_walk
  ours_literal=$(field BM_SearchLiteral real_time)
  ours_regex=$(field BM_SearchRegex real_time)
  ours_one=$(field BM_SearchLiteralOneThread real_time)
  ours_files=$(field BM_WorkspaceFiles real_time)
  ours_walk=$(field BM_WalkAllSorted real_time)
  QUERY="$literal" awk -v o="$ours_literal" -v r="$rg_literal" -v n="$(field BM_SearchLiteral matches)" -v l="$literal_lines" \
    'BEGIN { printf "literal \"%s\": ours %.0f ms (%d matches), rg %.0f ms (%d lines): %.2fx the time of rg\n", ENVIRON["QUERY"], o, n, r * 1000, l, o / 1000 / r }'
  QUERY="$regex" awk -v o="$ours_regex" -v r="$rg_regex" -v n="$(field BM_SearchRegex matches)" -v l="$regex_lines" \
    'BEGIN { printf "regex \"%s\": ours %.0f ms (%d matches), rg %.0f ms (%d lines): %.2fx the time of rg\n", ENVIRON["QUERY"], o, n, r * 1000, l, o / 1000 / r }'
  awk -v o="$ours_one" -v r="$rg_literal" \
    'BEGIN { printf "literal on one thread: ours %.0f ms: %.2fx the time of rg (all threads)\n", o, o / 1000 / r }'
  awk -v o="$ours_files" -v f="$find_time" -v n="$(field BM_WorkspaceFiles paths)" -v all="$(list_sorted "$root" | wc -l)" \
    'BEGIN { printf "workspace_files: ours %.0f ms (%d paths, the 10,000 limit), find | sort %.0f ms (%d paths): %.2fx the time of find | sort\n", o, n, f * 1000, all, o / 1000 / f }'
  awk -v o="$ours_walk" -v f="$find_time" -v n="$(field BM_WalkAllSorted paths)" \
    'BEGIN { printf "whole walk, sorted, no limit: ours %.0f ms (%d paths): %.2fx the time of find | sort\n", o, n, o / 1000 / f }'
}

measure generated "$tree" "frobnicate_widget" 'zq_[a-z]+_[0-9]{3}\('
measure usr-include /usr/include "GDK_AVAILABLE_IN_3_10" '\bgtk_tree_[a-z_]+_get_[a-z_]+\s*\('
