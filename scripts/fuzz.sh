#!/bin/sh
# Runs every libFuzzer target of build-fuzz/ (or the ones named as arguments)
# for FUZZ_SECONDS (default 60) each.
# native/fuzz/corpus/<target>/ holds the corpus: hand-made seeds under names
# and found inputs under their SHA-1. After a run the found inputs are merged
# back, keeping only those that add coverage to the seeds. A failing input is
# written as crash-<target>-<hash> (or leak-, timeout-, oom-) in the top folder.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=build-fuzz
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# clang-19 comes without its own symbolizer; LLVM 14's reads its output.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  for s in llvm-symbolizer-19 llvm-symbolizer llvm-symbolizer-14; do
    if command -v "$s" >/dev/null 2>&1; then export ASAN_SYMBOLIZER_PATH="$(command -v "$s")"; break; fi
  done
fi

# The longest input each target is given; targets not listed get 4096.
max_len() {
  case "$1" in
    bridge_message) echo 16384 ;;
    pattern) echo 12288 ;;
    startup_args) echo 1024 ;;
    glob_list) echo 1024 ;;
    hex_text) echo 1100 ;;
    line_breaks) echo 8192 ;;
    replace_template) echo 6144 ;;
    ftp_listing) echo 20000 ;;
    *) echo 4096 ;;
  esac
}

# The bridge dictionary gets every command name of the command table.
mkdir -p "$build/dict"
{
  cat native/fuzz/dict/bridge_message.dict
  sed -n -e 's/^ *{"\([a-z_0-9.]*\)", [AS], .*/"\1"\n"\\"\1\\""/p' native/src/bridge/command_table.cpp
} > "$build/dict/bridge_message.dict.$$"
mv "$build/dict/bridge_message.dict.$$" "$build/dict/bridge_message.dict"

if [ $# -gt 0 ]; then
  targets=$(for t in "$@"; do echo "native/fuzz/${t}_fuzz.cpp"; done)
else
  targets=$(ls native/fuzz/*_fuzz.cpp)
fi

# Found inputs are named by their SHA-1.
hashed='.*/[0-9a-f]{40}'
failed=""
for source in $targets; do
  [ -f "$source" ] || { echo "fuzz: no target $source"; failed="$failed $source"; continue; }
  name=$(basename "$source" .cpp)
  target=${name%_fuzz}
  corpus=native/fuzz/corpus/$target
  found=$build/found/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$found" "$artifacts"
  set -- -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=25 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/"
  if [ -f "$build/dict/$target.dict" ]; then
    set -- "$@" -dict="$build/dict/$target.dict"
  elif [ -f "native/fuzz/dict/$target.dict" ]; then
    set -- "$@" -dict="native/fuzz/dict/$target.dict"
  fi
  echo "fuzz: $target for ${seconds}s"
  status=0
  "$build/$name" "$@" "$found" "$corpus" >"$build/$target.log" 2>&1 || status=$?
  grep -E '^#[0-9]+ +DONE|^stat::' "$build/$target.log" || true
  for artifact in "$artifacts"/*; do
    [ -e "$artifact" ] || continue
    file=$(basename "$artifact")
    kind=${file%%-*}
    mv "$artifact" "$kind-$target-${file#*-}"
    echo "fuzz: $target failed; the input is $kind-$target-${file#*-}, the report is in $build/$target.log"
  done
  if [ "$status" -ne 0 ]; then
    failed="$failed $target"
    tail -n 40 "$build/$target.log"
    continue
  fi

  # Merge: the named seeds stay; found inputs join only when they add coverage.
  merged=$build/merged/$target
  rm -rf "$merged"
  mkdir -p "$merged"
  find "$corpus" -maxdepth 1 -type f -regextype posix-extended ! -regex "$hashed" -exec cp {} "$merged/" \;
  pool=$build/pool/$target
  rm -rf "$pool"
  mkdir -p "$pool"
  find "$corpus" "$found" -maxdepth 1 -type f -regextype posix-extended -regex "$hashed" \
    -exec cp {} "$pool/" \;
  "$build/$name" -merge=1 -max_len="$(max_len "$target")" -timeout=25 -rss_limit_mb=4096 "$merged" "$pool" \
    >"$build/$target.merge.log" 2>&1 || { echo "fuzz: merging $target failed, see $build/$target.merge.log"; failed="$failed $target"; continue; }
  find "$corpus" -maxdepth 1 -type f -regextype posix-extended -regex "$hashed" -delete
  find "$merged" -maxdepth 1 -type f -regextype posix-extended -regex "$hashed" -exec cp {} "$corpus/" \;
  echo "fuzz: $target corpus: $(find "$corpus" -type f | wc -l) inputs"
  rm -rf "$found"
done

if [ -n "$failed" ]; then
  echo "fuzz: failures in:$failed"
  exit 1
fi
