#!/usr/bin/env bash
# Runs the benchmark scripts beside this one: every one (each file here that
# starts with "#!"), or those BENCH names ("make bench BENCH=documents", or
# BENCH="documents pattern"). Each runs to its end whatever another does, in
# a process group of its own that is ended with it, under a time limit of
# BENCH_TIMEOUT seconds (default 7200). Its output goes to the screen and to
# BENCH_LOGS/<name>.log (default build-bench/bench-logs).
#
# A row with a target prints a line with "verdict: met" or "verdict: MISSED"
# (bench/verdict.bash, verdict in bench/timing.mjs); lines of the older forms
# ("target …: met", "(target <= 1.2x by median: MISSED; …)") count alike: a
# line with the word MISSED is a miss, one with the word met is met. The
# summary at the end lists every MISSED row, every script that failed, and
# every script or row that skipped (exit status 77, or "needs … free"). The
# exit status is 1 when a script failed, else 0: a missed target is a figure,
# not a failure.
set -uo pipefail
cd "$(dirname "$0")/.."
. bench/verdict.bash

limit=${BENCH_TIMEOUT:-7200}
logs=${BENCH_LOGS:-build-bench/bench-logs}
mkdir -p "$logs"

is_bench() { [ "$(basename "$1")" != run.sh ] && [ "$(head -c 2 "$1")" = "#!" ]; }
all=()
for script in bench/*.sh; do is_bench "$script" && all+=("$script"); done
scripts=()
if [ -n "${BENCH:-}" ]; then
  for name in ${BENCH//,/ }; do
    name=${name#bench/}
    name=${name%.sh}
    if [ -f "bench/$name.sh" ] && is_bench "bench/$name.sh"; then
      scripts+=("bench/$name.sh")
    else
      echo "There is no benchmark bench/$name.sh. The benchmarks: $(printf '%s\n' "${all[@]}" | sed 's|bench/||; s|\.sh$||' | tr '\n' ' ')"
      exit 2
    fi
  done
else
  scripts=("${all[@]}")
fi

running=
stop_running() {
  if [ -n "$running" ]; then
    kill -TERM -- "-$running" 2>/dev/null
    sleep 2
    kill -KILL -- "-$running" 2>/dev/null
  fi
}
trap 'echo "bench/run.sh: interrupted"; stop_running; exit 130' INT TERM

# "needs 20 GiB free", "needs root": what a script that cannot run here says.
cannot_run='^(skipped: |.*needs [0-9.]+ [KMGT]iB (free|of free memory)|.*needs root)'
# A missed line that only gives the verdict takes the line before it as its row.
bare_verdict='^(verdict|target|targets|\(|ratio|speed relative|time relative)'
missed_word='(^|[^[:alnum:]_])MISSED([^[:alnum:]_]|$)'
met_word='(^|[^[:alnum:]_])met([^[:alnum:]_]|$)'
misses=()
failures=()
skips=()
silent=()
rows=()
ran=0
met_total=0
started=$(date +%s)
echo "benchmarks: ${#scripts[@]}; load average at start $(bench_load) on $(nproc) processors; logs in $logs"

for script in "${scripts[@]}"; do
  name=$(basename "$script")
  log="$logs/${name%.sh}.log"
  echo
  echo "== $script (started $(date +%T), load $(bench_load))"
  begin=$(date +%s)
  setsid bash "$script" </dev/null >"$log" 2>&1 &
  pid=$!
  running=$pid
  tail -n +1 --pid="$pid" -f "$log" &
  tailer=$!
  (
    waited=0
    while kill -0 "$pid" 2>/dev/null; do
      if [ "$waited" -ge "$limit" ]; then
        echo "bench/run.sh: $name still ran after $limit s (BENCH_TIMEOUT); ended" >>"$log"
        kill -TERM -- "-$pid" 2>/dev/null
        sleep 20
        kill -KILL -- "-$pid" 2>/dev/null
        exit
      fi
      sleep 5
      waited=$((waited + 5))
    done
  ) &
  watchdog=$!
  wait "$pid"
  status=$?
  # Whatever the script left running in its group ends with it.
  kill -TERM -- "-$pid" 2>/dev/null
  running=
  wait "$tailer" 2>/dev/null
  kill "$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
  took=$(($(date +%s) - begin))
  ran=$((ran + 1))

  met=0
  missed=0
  previous=
  while IFS= read -r line; do
    trimmed=${line#"${line%%[![:space:]]*}"}
    [ -z "$trimmed" ] && continue
    if [[ "$trimmed" =~ $missed_word ]]; then
      missed=$((missed + 1))
      if [[ "$trimmed" =~ $bare_verdict ]] && [ -n "$previous" ]; then trimmed="$previous — $trimmed"; fi
      misses+=("$name: $trimmed")
    elif [[ "$trimmed" =~ $met_word ]]; then
      met=$((met + 1))
    elif [[ "$trimmed" == "skipped: "* ]] && [ "$status" -eq 0 ]; then
      skips+=("$name (a part): ${trimmed#skipped: }")
    fi
    previous=$trimmed
  done <"$log"
  met_total=$((met_total + met))

  reason=$(grep -E "$cannot_run" "$log" | tail -n1 | sed -E 's/^[[:space:]]+//; s/^skipped: //')
  if grep -q "still ran after $limit s" "$log"; then
    failures+=("$name: timed out after $limit s (BENCH_TIMEOUT)")
  elif [ "$status" -eq "$bench_skip_status" ] || { [ "$status" -ne 0 ] && [ -n "$reason" ]; }; then
    reason=${reason#"$name: "}
    skips+=("$name: ${reason:-skipped (exit status $status)}")
  elif [ "$status" -ne 0 ]; then
    failures+=("$name: exit status $status after $took s; last lines: $(grep -v '^[[:space:]]*$' "$log" | tail -n 3 | tr '\n' '|' | sed 's/|$//; s/|/ | /g')")
  elif [ "$met" -eq 0 ] && [ "$missed" -eq 0 ]; then
    silent+=("$name")
  fi
  echo "== $script: exit status $status in $took s; $met met, $missed MISSED"
  rows+=("$(printf '%-24s exit %-3s %5s s  %3s met  %3s MISSED' "$name" "$status" "$took" "$met" "$missed")")
done

{
  echo
  echo "== summary: $ran benchmark scripts in $(( ($(date +%s) - started) / 60 )) min; load average at end $(bench_load)"
  echo "rows met: $met_total; rows MISSED: ${#misses[@]}; scripts failed: ${#failures[@]}; skipped: ${#skips[@]}"
  printf '  %s\n' "${rows[@]}"
  [ "${#silent[@]}" -gt 0 ] && echo "ran with no target to judge: ${silent[*]}"
  if [ "${#skips[@]}" -gt 0 ]; then
    echo "skipped:"
    printf '  %s\n' "${skips[@]}"
  fi
  if [ "${#failures[@]}" -gt 0 ]; then
    echo "failed:"
    printf '  %s\n' "${failures[@]}"
  fi
  if [ "${#misses[@]}" -gt 0 ]; then
    echo "MISSED:"
    printf '  %s\n' "${misses[@]}"
  else
    echo "no row MISSED its target"
  fi
} | tee "$logs/summary.txt"
[ "${#failures[@]}" -eq 0 ]
