# Verdicts and skips of the benchmark scripts (sourced, not run). Every row
# with a target prints one line holding "verdict: met" or "verdict: MISSED";
# bench/run.sh gathers them and lists the misses last.

# The exit status of a script that skips: bench/run.sh counts it as skipped.
bench_skip_status=77

bench_load() { cut -d' ' -f1-3 /proc/loadavg; }

# verdict ROW OUTCOME TARGET MEASURED: OUTCOME is "met" or "MISSED", e.g.
#   verdict "open_file 16 MiB" "$(at_most 1.23 1.5)" "<= 1.5x openssl dgst -sha256" "median 1.23x"
verdict() {
  printf '%s: verdict: %s (target %s, %s, load %s)\n' "$1" "$2" "$3" "$4" "$(bench_load)"
}

# at_most VALUE LIMIT / at_least VALUE LIMIT: "met" or "MISSED" (an empty or
# non-numeric value misses).
at_most() { awk -v v="$1" -v t="$2" 'BEGIN { print (v ~ /^[0-9.eE+-]+$/ && v + 0 <= t + 0) ? "met" : "MISSED" }'; }
at_least() { awk -v v="$1" -v t="$2" 'BEGIN { print (v ~ /^[0-9.eE+-]+$/ && v + 0 >= t + 0) ? "met" : "MISSED" }'; }
# both OUTCOME OUTCOME: met only when both are.
both() { if [ "$1" = met ] && [ "$2" = met ]; then echo met; else echo MISSED; fi; }

# skip WHY: says why the script cannot run here and ends it as skipped.
skip() {
  echo "skipped: $*"
  exit "$bench_skip_status"
}

# disk_short GIB FOLDER WHAT: true (and says so) when FOLDER's file system
# has less than GIB free; need_disk GIB FOLDER WHAT skips the script then.
disk_short() {
  local need_kib free_kib
  need_kib=$(awk -v g="$1" 'BEGIN { printf "%d", g * 1024 * 1024 }')
  free_kib=$(df -Pk "$2" | awk 'NR == 2 { print $4 }')
  [ "$free_kib" -lt "$need_kib" ] || return 1
  echo "$3: needs $1 GiB free in $2 (has $(awk -v k="$free_kib" 'BEGIN { printf "%.1f", k / 1048576 }') GiB)"
}
need_disk() {
  local short
  if short=$(disk_short "$@"); then skip "$short"; fi
}

# need_memory GIB WHAT: skips unless GIB of memory is available.
need_memory() {
  local need_kib free_kib
  need_kib=$(awk -v g="$1" 'BEGIN { printf "%d", g * 1024 * 1024 }')
  free_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
  [ "$free_kib" -ge "$need_kib" ] ||
    skip "$2: needs $1 GiB of free memory (has $(awk -v k="$free_kib" 'BEGIN { printf "%.1f", k / 1048576 }') GiB)"
}
