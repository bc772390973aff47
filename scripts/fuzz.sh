#!/bin/sh
# Runs each fuzz target of build-fuzz/ for FUZZ_SECONDS (default 60) from its seed corpus.
set -e
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
for source in native/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  short=${name%_fuzz}
  "build-fuzz/${name}_mutate" "native/fuzz/corpus/$short" "$seconds"
done
