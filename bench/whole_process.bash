# Timing helpers of the whole-process benchmark scripts (sourced, not run).
now_ns() { date +%s%N; }
# stats NAME TIMES...: min and median in ms
stats() {
  local name=$1; shift
  printf '%s\n' "$@" | sort -n | awk -v name="$name" '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
    printf "%s %.1f %.1f\n", name, t[1] / 1e6, m / 1e6 }'
}
# ratio LINE_OURS LINE_PEER LABEL [TARGET] (names without spaces); with a
# target, the verdict on the median ratio and the load average follow.
ratio() {
  awk -v a="$1" -v b="$2" -v label="$3" -v target="${4:-}" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
    BEGIN { split(a, x, " "); split(b, y, " ");
    printf "%s: ours min %.1f ms, median %.1f ms; %s min %.1f ms, median %.1f ms; %.2fx (min), %.2fx (median)",
      label, x[2], x[3], y[1], y[2], y[3], x[2] / y[2], x[3] / y[3];
    if (target != "") printf " (target <= %sx by median: %s; load %s)", target, x[3] / y[3] <= target + 0 ? "met" : "MISSED", load;
    printf "\n" }'
}
