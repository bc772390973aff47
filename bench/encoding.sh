#!/usr/bin/env bash
# Text encodings: UTF-8 decoding against memcpy, the converter encodings
# against glibc iconv, detection against a plain Shift_JIS decode.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BENCH_DIR:-build-bench}/encoding_bench
[ -x "$bin" ] || { echo "build it first: make bench"; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bin" --benchmark_format=json --benchmark_min_time=0.3 --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true >"$out"
python3 - "$out" <<'PY'
import json, os, sys
# Medians of five repetitions, all measured in this one run (both sides in process).
runs = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
def t(name): return runs[name]
load = " ".join(f"{x:.2f}" for x in os.getloadavg())
def verdict(label, value, met, target):
    print(f"{label}: verdict: {'met' if met else 'MISSED'} (target {target}, median {value:.2f}x, load {load})")
def speed(label, ours, peer, floor):
    verdict(f"{label} (speed relative to the peer)", t(peer) / t(ours), t(peer) / t(ours) >= floor, f">= {floor}x")
speed("utf-8 decode of 16 MiB vs memcpy", "BM_DecodeUtf8", "BM_Memcpy", 0.5)
for arg, name in ((13, "shift-jis"), (14, "gbk"), (12, "windows1251")):
    speed(f"{name} decode of 16 MiB vs iconv", f"BM_Decode/{arg}", f"BM_IconvDecode/{arg}", 1.0)
    speed(f"{name} encode of 16 MiB vs iconv", f"BM_Encode/{arg}", f"BM_IconvEncode/{arg}", 1.0)
for arg, name in ((13, "shift-jis"), (14, "gbk"), (12, "windows1251")):
    r = t(f"BM_DetectAndDecode/{arg}") / t("BM_Decode/13")
    verdict(f"detection + decode of 16 MiB {name} / shift-jis decode", r, r <= 10, "<= 10x")
PY
