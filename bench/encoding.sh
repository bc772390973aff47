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
import json, sys
# Medians of five repetitions, all measured in this one run.
runs = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
def t(name): return runs[name]
ok = True
def ratio(label, ours, peer, floor):
    global ok
    r = t(peer) / t(ours)
    good = r >= floor
    ok &= good
    print(f"{label:38s} {r:6.2f}x  (target >= {floor})  {'ok' if good else 'BELOW TARGET'}")
print("speed relative to the peer (higher is faster):")
ratio("utf-8 decode vs memcpy", "BM_DecodeUtf8", "BM_Memcpy", 0.5)
for arg, name in ((13, "shift-jis"), (14, "gbk"), (12, "windows1251")):
    ratio(f"{name} decode vs iconv", f"BM_Decode/{arg}", f"BM_IconvDecode/{arg}", 1.0)
    ratio(f"{name} encode vs iconv", f"BM_Encode/{arg}", f"BM_IconvEncode/{arg}", 1.0)
for arg, name in ((13, "shift-jis"), (14, "gbk"), (12, "windows1251")):
    r = t(f"BM_DetectAndDecode/{arg}") / t("BM_Decode/13")
    good = r <= 10
    ok &= good
    print(f"{'detect+decode ' + name + ' / sjis decode':38s} {r:6.2f}x  (target <= 10)  {'ok' if good else 'ABOVE TARGET'}")
sys.exit(0 if ok else 1)
PY
