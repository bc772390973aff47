# Timing helpers of the whole-process benchmark scripts (sourced, not run).
. "$(dirname "${BASH_SOURCE[0]}")/verdict.bash"
now_ns() { date +%s%N; }
# stats NAME TIMES...: min and median in ms
stats() {
  local name=$1; shift
  printf '%s\n' "$@" | sort -n | awk -v name="$name" '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
    printf "%s %.1f %.1f\n", name, t[1] / 1e6, m / 1e6 }'
}
# ratio LINE_OURS LINE_PEER LABEL [TARGET] (names without spaces); with a
# target, the verdict on the median ratio follows (bench/verdict.bash).
ratio() {
  awk -v a="$1" -v b="$2" -v label="$3" '
    BEGIN { split(a, x, " "); split(b, y, " ");
    printf "%s: ours min %.1f ms, median %.1f ms; %s min %.1f ms, median %.1f ms; %.2fx (min), %.2fx (median)\n",
      label, x[2], x[3], y[1], y[2], y[3], x[2] / y[2], x[3] / y[3] }'
  [ -n "${4:-}" ] || return 0
  local median
  median=$(awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " "); printf "%.2f", x[3] / y[3] }')
  verdict "$3" "$(at_most "$median" "$4")" "<= ${4}x $(cut -d' ' -f1 <<<"$2") by median" "median ${median}x"
}
