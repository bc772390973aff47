#!/usr/bin/env bash
# Byte compare against cmp, folder compare against diff -rq and the folder copy
# against cp -a (with and without sync -f), each as whole processes, alternated
# in one run on warm files, with the answers checked equal. Prints the min and
# median of the wall times.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
tool="$build/compare_tool"
[ -x "$tool" ] || { echo "missing $tool (make bench)"; exit 1; }
rounds=${BQ_BENCH_ROUNDS:-5}

need_kib=$((6 * 1024 * 1024))
free_kib=$(df -Pk /tmp | awk 'NR == 2 { print $4 }')
[ "$free_kib" -ge "$need_kib" ] || { echo "compare.sh needs 6 GiB free in /tmp"; exit 1; }
work=$(mktemp -d /tmp/bq-compare-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

. bench/whole_process.bash

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors (other builds run beside this)"

# ---- Two 1 GiB files differing in the last byte --------------------------------
head -c $((1 << 30)) /dev/urandom >"$work/a.bin"
cp "$work/a.bin" "$work/b.bin"
last=$(tail -c 1 "$work/a.bin" | od -An -tu1 | tr -d ' ')
printf "\\$(printf '%03o' $(( (last + 1) % 256 )))" | dd of="$work/b.bin" bs=1 seek=$(((1 << 30) - 1)) conv=notrunc status=none
cat "$work/a.bin" "$work/b.bin" >/dev/null
ours_answer=$("$tool" binary "$work/a.bin" "$work/b.bin")
cmp_answer=$(cmp "$work/a.bin" "$work/b.bin" | sed -E 's/.*byte ([0-9]+),.*/\1/' || true)
[ "$((ours_answer + 1))" = "$cmp_answer" ] || { echo "binary answers differ: $ours_answer vs cmp $cmp_answer"; exit 1; }
ours=(); peer=()
for _ in $(seq "$rounds"); do
  s=$(now_ns); "$tool" binary "$work/a.bin" "$work/b.bin" >/dev/null; ours+=($(( $(now_ns) - s )))
  s=$(now_ns); cmp "$work/a.bin" "$work/b.bin" >/dev/null || true; peer+=($(( $(now_ns) - s )))
done
ratio "$(stats ours "${ours[@]}")" "$(stats cmp "${peer[@]}")" "compare_binary, 1 GiB pair differing in the last byte (offset $ours_answer)"
rm "$work/a.bin" "$work/b.bin"

# ---- Two trees of FILES files in 400 folders (5% changed, 2% one-sided) ---------
make_trees() {  # root files
  perl -e '
    use strict;
    my ($root, $files) = @ARGV;
    srand(20261226);
    for my $d (0 .. 399) {
      for my $side ("L", "R") { mkdir "$root/$side"; mkdir sprintf("%s/%s/d%03d", $root, $side, $d) or die; }
    }
    for my $i (0 .. $files - 1) {
      my $rel = sprintf("d%03d/f%05d.txt", $i % 400, $i);
      my $size = 512 + int(rand(7680));
      my $text = join("", map { chr(97 + int(rand(26))) } 1 .. $size);
      my $r = rand();
      my ($left, $right) = ($text, $text);
      if ($r < 0.05) { substr($right, -1, 1) = "#"; }
      elsif ($r < 0.06) { $right = undef; }
      elsif ($r < 0.07) { $left = undef; }
      for ([ "L", $left ], [ "R", $right ]) {
        my ($side, $content) = @$_;
        next unless defined $content;
        open(my $out, ">", "$root/$side/$rel") or die; print $out $content; close($out);
      }
    }
  ' "$1" "$2"
}
# diff -rq lines as "status relative", sorted
diff_rows() {
  (diff -rq "$1" "$2" || true) | awk -v l="$1/" -v r="$2/" '
    /^Files / { p = $2; sub("^" l, "", p); print "different " p; next }
    /^Only in / { dir = $3; sub(":$", "", dir); name = $4;
      if (dir == substr(l, 1, length(l) - 1)) { side = "leftOnly"; rel = name }
      else if (dir == substr(r, 1, length(r) - 1)) { side = "rightOnly"; rel = name }
      else if (index(dir "/", l) == 1) { side = "leftOnly"; rel = substr(dir, length(l) + 1) "/" name }
      else { side = "rightOnly"; rel = substr(dir, length(r) + 1) "/" name }
      print side " " rel }' | LC_ALL=C sort
}
compare_trees() {  # label root
  local label=$1 root=$2
  find "$root" -type f -exec cat {} + >/dev/null
  local entries; entries=$(find "$root/L" "$root/R" -mindepth 1 | wc -l)
  "$tool" folders "$root/L" "$root/R" | LC_ALL=C sort >"$work/ours.txt"
  diff_rows "$root/L" "$root/R" >"$work/peer.txt"
  local truncated=""
  if grep -q '^truncated$' "$work/ours.txt"; then
    truncated=" (truncated at the entry limit: $(grep -vc '^truncated$' "$work/ours.txt") rows; diff -rq: $(wc -l <"$work/peer.txt") rows)"
  elif ! cmp -s "$work/ours.txt" "$work/peer.txt"; then
    echo "folder answers differ ($label):"; diff "$work/ours.txt" "$work/peer.txt" | head; exit 1
  fi
  ours=(); peer=()
  for _ in $(seq "$rounds"); do
    s=$(now_ns); "$tool" folders "$root/L" "$root/R" >/dev/null; ours+=($(( $(now_ns) - s )))
    s=$(now_ns); diff -rq "$root/L" "$root/R" >/dev/null || true; peer+=($(( $(now_ns) - s )))
  done
  ratio "$(stats ours "${ours[@]}")" "$(stats "diff-rq" "${peer[@]}")" \
    "compare_folders contents, $label, $entries entries, $(wc -l <"$work/peer.txt") differing or one-sided$truncated" \
    "${3:-}"
}
mkdir "$work/t9500"; make_trees "$work/t9500" 9500
compare_trees "9,500 files a side in 400 folders" "$work/t9500" 1.0
rm -rf "$work/t9500"
mkdir "$work/t20000"; make_trees "$work/t20000" 20000
compare_trees "20,000 files a side in 400 folders" "$work/t20000"
rm -rf "$work/t20000"

# ---- Copy 1,000 files (4 KiB to 8 MiB, 930 MB) into an empty tree ---------------
src="$work/src"
mkdir -p "$src"
perl -e '
  use strict;
  my ($root) = @ARGV;
  srand(7);
  open(my $random, "<", "/dev/urandom") or die;
  my $total = 0;
  for my $i (0 .. 999) {
    my $dir = sprintf("%s/g%02d", $root, $i % 40);
    mkdir $dir;
    my $size = int(4096 * exp(rand(log(2048))));
    read($random, my $bytes, $size) == $size or die;
    open(my $out, ">", sprintf("%s/file%04d.bin", $dir, $i)) or die; print $out $bytes; close($out);
    $total += $size;
  }
  print STDERR "copy source: $total bytes\n";
' "$src"
mkdir "$work/empty"
"$tool" plan "$src" "$work/empty" >"$work/plan.json"
cat_tree() { find "$1" -type f -exec cat {} + >/dev/null; }
cat_tree "$src"
fresh() { rm -rf "$work/dst"; sync -f "$work"; mkdir "$work/dst"; }
fresh; "$tool" copy "$src" "$work/dst" "$work/plan.json" >/dev/null
diff -r "$src" "$work/dst" >/dev/null || { echo "the copy differs from its source"; exit 1; }
# Each timed copy holds every file at its size (the bytes were checked above).
listing() { (cd "$1" && find . -type f -printf '%P %s\n' | LC_ALL=C sort); }
listing "$src" >"$work/source.txt"
same_tree() { listing "$work/dst" | cmp -s - "$work/source.txt" || { echo "$1 left a different tree"; exit 1; }; }
ours=(); peer=(); plain=()
for _ in $(seq "$rounds"); do
  fresh; s=$(now_ns); "$tool" copy "$src" "$work/dst" "$work/plan.json" >/dev/null; ours+=($(( $(now_ns) - s )))
  same_tree "the copy"
  fresh; s=$(now_ns); cp -a "$src/." "$work/dst/"; sync -f "$work/dst"; peer+=($(( $(now_ns) - s )))
  same_tree "cp -a"
  fresh; s=$(now_ns); cp -a "$src/." "$work/dst/"; plain+=($(( $(now_ns) - s )))
done
ratio "$(stats ours "${ours[@]}")" "$(stats "cp-a+sync-f" "${peer[@]}")" "copy_folder_files, 1,000 files (930 MB) into an empty tree (each flushed)" 1.2
ratio "$(stats ours "${ours[@]}")" "$(stats "cp-a" "${plain[@]}")" "copy_folder_files against plain cp -a (no flush)"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
