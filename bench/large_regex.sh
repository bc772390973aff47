#!/usr/bin/env bash
# Large-text regex Find next until it wraps against grep -c -E, a "(?i)"
# literal against grep -c -i -F, one Find next in 1 GiB against
# grep -m1 -b -o -E for expressions with a long and a short literal prefix, a
# literal inside and none at all (one match, near the end), a literal Replace
# All of 1 GiB against sed (output synced), and the UTF-8 copy of a 1 GiB
# UTF-16 LE file against iconv; each as a whole process, ours and the peer
# alternated, five runs each, answers compared; each row gives min and median
# of both, the load average and met or MISSED against its target. Peak memory
# of the find, the multi-line find and the Replace All. Generated files live
# in a temporary folder, removed at the end. BQ_BENCH_ONLY=find-next runs the
# 1 GiB Find next rows alone (1.1 GiB of disk instead of 16 GiB).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BQ_BENCH_BUILD:-build-bench}
bench="$(pwd)/$build/large_regex_bench"
[ -x "$bench" ] || { echo "missing $bench (make bench)"; exit 1; }
runs=${BQ_BENCH_RUNS:-5}
only=${BQ_BENCH_ONLY:-}

need_gib=16
[ "$only" = find-next ] && need_gib=2
need_kib=$((need_gib * 1024 * 1024))
free_kib=$(df -Pk "${TMPDIR:-/tmp}" | awk 'NR == 2 { print $4 }')
[ "$free_kib" -ge "$need_kib" ] || { echo "large_regex.sh needs $need_gib GiB free in ${TMPDIR:-/tmp}"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bq-large-regex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 16 MiB of lines of 1 to 120 characters with four planted matching lines
# (the random letters add some more), the last in the block's final MiB; 257
# blocks make 4 GiB + 16 MiB, so the last match lies past 4 GiB.
awk 'BEGIN { srand(7); s = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789";
             marks[1] = 2000000; marks[2] = 6000000; marks[3] = 11000000; marks[4] = 16500000; m = 1;
             while (total < 16777216 - 200) { n = 1 + int(rand() * 120); line = "";
               for (i = 0; i < n; i++) line = line substr(s, 1 + int(rand() * 64), 1);
               if (m <= 4 && total >= marks[m]) { line = line " qzx" m " QzxNeedle"; m++ }
               print line; total += length(line) + 1 } }' >"$work/block.txt"
pad=$((16777216 - $(stat -c %s "$work/block.txt")))
head -c "$((pad - 1))" /dev/zero | tr '\0' 'p' >>"$work/block.txt"; echo >>"$work/block.txt"
[ "$only" = find-next ] || for _ in $(seq 257); do cat "$work/block.txt"; done >"$work/big.txt"
for _ in $(seq 64); do cat "$work/block.txt"; done >"$work/one.txt"
[ "$only" = find-next ] || { printf '\xff\xfe'; head -c $((512 * 1024 * 1024)) "$work/one.txt" | iconv -f UTF-8 -t UTF-16LE; } >"$work/wide.txt"
rm "$work/block.txt"
# The one line that the 1 GiB Find next rows look for (no "_" comes before it).
echo "tail ERRCODE_12345_67890_ZqwMarkerLongPrefixEnd here" >>"$work/one.txt"

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "machine: $(nproc) CPUs, load average $load (shared with other builds)"

python3 - "$bench" "$work" "$runs" "$only" <<'PY'
import json, os, statistics, subprocess, sys, time
bench, work, runs, only = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
big, one, wide = f"{work}/big.txt", f"{work}/one.txt", f"{work}/wide.txt"

def run(cmd, env=None, stdout=subprocess.PIPE, prepare=None):
    if prepare: prepare()
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=stdout, stderr=subprocess.DEVNULL)
    out, _ = proc.communicate() if stdout == subprocess.PIPE else (b"", None)
    if stdout != subprocess.PIPE: proc.wait()
    took = time.perf_counter() - start
    if proc.returncode not in (0, 1): raise SystemExit(f"{cmd[0]} failed: {proc.returncode}")
    return took, (out or b"").decode()

def ours(name, settings, prepare=None):
    env = dict(os.environ, **settings)
    took, out = run([bench, f"--benchmark_filter=^{name}/", "--benchmark_format=json"], env, prepare=prepare)
    result = json.loads(out)["benchmarks"]
    if not result or result[0].get("error_occurred"): raise SystemExit(f"{name}: {result}")
    return took, result[0]

def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])

# Alternates ours and the peer; the verdict takes the median speed relative to
# the peer against `least` (the target, as a speed ratio).
def compare(label, ours_run, peer_run, same, target, least):
    mine, theirs, answers = [], [], []
    for _ in range(runs):
        t, a = ours_run(); mine.append(t)
        u, b = peer_run(); theirs.append(u)
        answers.append((a, b))
    for a, b in answers:
        if not same(a, b): raise SystemExit(f"{label}: answers differ: {a} / {b}")
    ratio = statistics.median(theirs) / statistics.median(mine)
    print(f"{label}: ours min {min(mine):.3f} s median {statistics.median(mine):.3f} s; "
          f"peer min {min(theirs):.3f} s median {statistics.median(theirs):.3f} s; "
          f"speed relative to the peer {ratio:.2f} median, {min(theirs) / min(mine):.2f} best; load {load()}; "
          f"target {target}: {'met' if ratio >= least else 'MISSED'}")
    return answers[-1][0]

def memory(result):
    return (f"VmHWM {result['VmHWM_kib'] / 1024:.0f} MiB, RssAnon {result['RssAnon_kib'] / 1024:.0f} MiB, "
            f"RssFile {result['RssFile_kib'] / 1024:.0f} MiB")

# One Find next from the start of 1 GiB, against grep -m1 -b -o -E, whose
# answer is "offset:match".
def grep_first(pattern):
    return run(["grep", "-m1", "-b", "-o", "-E", pattern, one])
for label, pattern in [("long literal prefix", "ZqwMarkerLongPrefix[A-Z][a-z]+"),
                       ("short literal prefix", "ERRCODE_[0-9]+"),
                       ("literal inside, none as prefix", "[0-9]+_ZqwMarker"),
                       ("no literal", "[0-9]{5}_[0-9]{5}")]:
    settings = {"BQ_BENCH_REGEX_FILE": one, "BQ_BENCH_REGEX_QUERY": pattern}
    compare(f"regex Find next in 1 GiB, {label} ({pattern}) vs grep -m1 -b -o -E",
            lambda: ours("BM_FindNext", settings), lambda: grep_first(pattern),
            lambda a, b: int(a["offset"]) == int(b.split(":")[0]), "<= 1.0x time, i.e. speed >= 1.0", 1.0)
if only == "find-next": sys.exit(0)

# Regex Find next until it wraps, against grep -c -E.
regex = {"BQ_BENCH_REGEX_FILE": big, "BQ_BENCH_REGEX_QUERY": "qzx[0-9]+"}
find = compare("regex Find next until wrap, 4 GiB",
               lambda: ours("BM_FindNextUntilWrap", regex),
               lambda: run(["grep", "-c", "-E", "qzx[0-9]+", big]),
               lambda a, b: int(a["matches"]) == int(b.strip()), ">= 0.7", 0.7)
print(f"  {int(find['matches'])} matches, the last at offset {int(find['last_offset'])}; {memory(find)}")

folded = {"BQ_BENCH_REGEX_FILE": big, "BQ_BENCH_REGEX_QUERY": "(?i)QZXNEEDLE"}
compare("(?i) literal Find next until wrap, 4 GiB",
        lambda: ours("BM_FindNextUntilWrap", folded),
        lambda: run(["grep", "-c", "-i", "-F", "qzxneedle", big]),
        lambda a, b: int(a["matches"]) == int(b.strip()), ">= 1", 1.0)

# Replace All of a literal in 1 GiB, each run on a fresh synced copy.
count = subprocess.run(["grep", "-c", "-F", "QzxNeedle", one], capture_output=True, text=True).stdout.strip()
target = f"{work}/replace.txt"
def fresh():
    subprocess.run(["cp", one, target], check=True); subprocess.run(["sync", "-f", target], check=True)
    for name in os.listdir(work):
        if name.startswith(".tmp"): os.remove(f"{work}/{name}")
replace = {"BQ_BENCH_REPLACE_FILE": target, "BQ_BENCH_REPLACE_QUERY": "QzxNeedle",
           "BQ_BENCH_REPLACE_WITH": "QzxThread", "BQ_BENCH_REPLACE_COUNT": count}
def sed():
    out = f"{work}/sed.txt"
    def go():
        with open(out, "wb") as sink:
            t, _ = run(["sed", "s/QzxNeedle/QzxThread/g", target], stdout=sink)
        t2, _ = run(["sync", out])
        return t + t2, os.path.getsize(out)
    fresh()
    return go()
def mine():
    took, result = ours("BM_ReplaceLiteral", replace, prepare=fresh)
    return took, result
rewritten = compare("Replace All of a literal, 1 GiB (ours synced, sed + sync out)", mine, sed,
                    lambda a, b: int(a["size"]) == b, "<= 1.2x time, i.e. speed >= 0.83", 1 / 1.2)
print(f"  {int(rewritten['count'])} replacements; {memory(rewritten)}")

# The UTF-8 copy of 1 GiB of UTF-16 LE, against iconv.
def iconv():
    out = f"{work}/iconv.txt"
    with open(out, "wb") as sink:
        t, _ = run(["iconv", "-f", "UTF-16LE", "-t", "UTF-8", wide], stdout=sink)
    return t, os.path.getsize(out) - 3  # iconv keeps the mark as U+FEFF
compare("build_utf8_snapshot of 1 GiB UTF-16 LE vs iconv",
        lambda: ours("BM_SnapshotUtf16", {"BQ_BENCH_UTF16_FILE": wide}), iconv,
        lambda a, b: int(a["text_bytes"]) == b, ">= 1", 1.0)

# Peak memory of one multi-line find over 4 GiB (the copy is file-backed).
took, multi = ours("BM_MultilineFind", regex)
print(f"multi-line find (copy + last match), 4 GiB: {took:.1f} s, last at {int(multi['last_offset'])}; {memory(multi)}")
PY
