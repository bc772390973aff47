#!/usr/bin/env bash
# Find in Files against ripgrep as whole processes (bench/workspace_compare.py:
# A B A B, 10 pairs, equal match counts, min and median ratios, peak RSS and
# our thread count, on the machine as it is and under an 8-core busy load,
# with a verdict per row), over a copy of /usr/include and a generated tree
# of mixed files (bench/mixed_tree.pl: about 1 GiB, Latin-1, UTF-16, CR LF,
# binary and large files, the same for every run), eight kinds of query each;
# then the workspace file list against find | sort.
# Rules matched to ours: hidden entries left out, no ignore files, links not
# followed, binary files skipped, 16 MiB file limit.
# BQ_BENCH_TREES picks trees (default "include mixed"; also "share",
# "generated" and "links", ten hard-linked copies of /usr/include).
set -euo pipefail
cd "$(dirname "$0")/.."
bench_dir=${BQ_BENCH_DIR:-build-bench}
[ -x "$bench_dir/workspace_bench" ] && [ -x "$bench_dir/search_run" ] || make bench >/dev/null
command -v rg >/dev/null || { echo "ripgrep (rg) is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

# The trees take about 2.5 GiB; say so and stop when the disk has less.
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((4 * 1024 * 1024)) ]; then
  echo "workspace: skipped, it needs 4 GiB free in $(dirname "$work") and has $((free_kib / 1024)) MiB"
  exit 0
fi

# 200 folders of 100 files, 28 to 84 KiB each, built from a pool of generated
# lines; a few hundred lines carry the two marker forms the queries look for.
perl bench/generated_tree.pl "$tree"

seconds() {  # best of three wall-clock runs of a command, in seconds
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/out"
    end=$(date +%s.%N)
    best=$(echo "$end $start $best" | awk '{d = $1 - $2; if ($3 == "" || d < $3) print d; else print $3}')
  done
  echo "$best"
}

list_sorted() { find "$1" -type f | LC_ALL=C sort; }

# The workspace file list, in process, beside find | sort.
list_files() {  # name root
  local name=$1 root=$2
  local find_time out="$work/$name.json"
  find_time=$(seconds list_sorted "$root")
  BQ_BENCH_ROOT="$root" "$bench_dir/workspace_bench" --benchmark_out="$out" --benchmark_out_format=json >/dev/null
  field() { grep -E -A20 "\"name\": \"$1[/\"]" "$out" | awk -F': ' -v key="\"$2\"" '$1 ~ key {gsub(",", "", $2); print $2; exit}'; }
  echo "-- $name: file list"
  awk -v o="$(field BM_WorkspaceFiles real_time)" -v f="$find_time" -v n="$(field BM_WorkspaceFiles paths)" \
    -v all="$(list_sorted "$root" | wc -l)" \
    'BEGIN { printf "workspace_files: ours %.0f ms (%d paths, the 10,000 limit), find | sort %.0f ms (%d paths): %.2fx the time of find | sort\n", o, n, f * 1000, all, o / 1000 / f }'
  awk -v o="$(field BM_WalkAllSorted real_time)" -v f="$find_time" -v n="$(field BM_WalkAllSorted paths)" \
    'BEGIN { printf "whole walk, sorted, no limit: ours %.0f ms (%d paths): %.2fx the time of find | sort\n", o, n, o / 1000 / f }'
}

trees=()
for name in ${BQ_BENCH_TREES:-include mixed}; do
  case $name in
    include)
      cp -a /usr/include "$work/include"
      trees+=("include=$work/include") ;;
    mixed)
      perl bench/mixed_tree.pl "$work/mixed"
      trees+=("mixed=$work/mixed") ;;
    share) trees+=("share=/usr/share") ;;
    generated) trees+=("generated=$tree") ;;
    links)
      # Ten hard-linked copies of /usr/include: the same files, ten times the tree.
      for i in 0 1 2 3 4 5 6 7 8 9; do
        mkdir -p "$work/links"
        cp -al /usr/include "$work/links/copy$i" 2>/dev/null || cp -a /usr/include "$work/links/copy$i"
      done
      trees+=("links=$work/links") ;;
  esac
done
python3 bench/workspace_compare.py "$bench_dir/search_run" "${trees[@]}"

list_files generated "$tree"
list_files usr-include /usr/include
