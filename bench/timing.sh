# Timing helpers the benchmark scripts source: whole commands timed into
# named lists, their min and median, and ratios. `timed` keeps each command's
# output in "$work/out.<name>", so the sourcing script sets `work` first.
now_ns() { date +%s%N; }
# Times one command into the named list (milliseconds) and keeps its output.
declare -A times
timed() {
  local name=$1; shift
  local start end
  start=$(now_ns)
  "$@" >"$work/out.$name"
  end=$(now_ns)
  times[$name]="${times[$name]:-} $(( (end - start) / 1000 ))"
}
stats() {  # min and median in ms of a list of microseconds
  echo "${times[$1]}" | tr ' ' '\n' | grep -v '^$' | sort -n |
    awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
           printf "min %.1f ms, median %.1f ms", v[1] / 1000, m / 1000 }'
}
median() {
  echo "${times[$1]}" | tr ' ' '\n' | grep -v '^$' | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
least() { echo "${times[$1]}" | tr ' ' '\n' | grep -v '^$' | sort -n | head -n1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
