#!/usr/bin/env python3
"""Find in Files against ripgrep, as whole processes, alternated A B A B.

Each row runs our benchmark-only search_run (one search request exactly as
the command runs it) and rg over the same tree, `pairs` times each in turn,
checks that both report the same number of matches, and prints min and
median times, their ratios, peak RSS and the thread count we chose. Rows run
on the machine as it is ("quiet") and again while `load` busy loops run (each
stops by itself after a bounded time). The load the machine showed is
printed with every row: other work on the machine counts too.

usage: workspace_compare.py <search_run> <tree-name>=<path> ...
environment: BQ_BENCH_PAIRS (10), BQ_BENCH_LOAD (8), BQ_BENCH_PHASES ("quiet,loaded")
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

CAP = 500  # the command's result cap: counts at or over it are not comparable

# name, query, regex, case_sensitive; "include" and "mixed" hold the eight
# kinds of query the targets name.
QUERIES = {
    "include": [
        ("rare literal", "pthread_mutex_timedlock", False, True),
        ("common literal", "GDK_AVAILABLE_IN_3_10", False, True),
        ("case-insensitive", "SigAltStack", False, False),
        ("regex with literal", r"\bgtk_tree_[a-z_]+_get_[a-z_]+\s*\(", True, True),
        ("regex, no literal", r"[A-Z]{3}[0-9]{5}", True, True),
        ("alternation", r"\b(malloc|calloc|realloc)\s*\(", True, True),
        ("no match, literal", "zq_absent_literal_text", False, True),
        ("no match, regex", r"zq_never_[0-9]+x", True, True),
    ],
    "mixed": [
        ("rare literal", "qq_rare_marker_4417", False, True),
        ("common literal", "zq_common_token", False, True),
        ("case-insensitive", "ZQ_Common_Token", False, False),
        ("regex with literal", r"zq_[a-z]+_[0-9]{3}\(", True, True),
        ("regex, no literal", r"[A-Z]{3}[0-9]{5}", True, True),
        ("alternation", r"\b(qq_rare_marker_4417|zq_alt_[0-9]+)\(", True, True),
        ("no match, literal", "zq_absent_literal_text", False, True),
        ("no match, regex", r"zq_never_[0-9]+x", True, True),
    ],
    "share": [
        ("rare literal", "pthread_mutex_timedlock", False, True),
        ("common literal", "ISO-8859-15", False, True),
        ("case-insensitive", "SigAltStack", False, False),
        ("regex with literal", r"\bgtk_tree_[a-z_]+_get_[a-z_]+\s*\(", True, True),
        ("alternation", r"\b(malloc|calloc|realloc)\s*\(", True, True),
        ("no match, regex", r"zq_never_[0-9]+x", True, True),
    ],
    "generated": [
        ("rare literal", "frobnicate_widget(state, 7);", False, True),
        ("common literal", "frobnicate_widget", False, True),
        ("case-insensitive", "Frobnicate_Widget(State", False, False),
        ("regex with literal", r"zq_[a-z]+_[0-9]{3}\(", True, True),
        ("alternation", r"\b(frobnicate_widget|zq_[a-z]+_00[0-9])\(", True, True),
        ("no match, regex", r"zq_never_[0-9]+x", True, True),
    ],
    "links": [
        ("rare literal", "pthread_mutex_timedlock", False, True),
        ("common literal", "sigaltstack", False, True),
        ("case-insensitive", "Xml_Parse_Huge", False, False),
        ("regex with literal", r"\bgtk_tree_view_get_[a-z]+_[a-z]+\s*\(", True, True),
        ("alternation", r"\b(strndup|wcsdup|strdupa)\s*\(", True, True),
        ("no match, regex", r"zq_never_[0-9]+x", True, True),
    ],
}


def procs_running():
    with open("/proc/stat") as stat:
        for line in stat:
            if line.startswith("procs_running "):
                return int(line.split()[1])
    return 0


def load1():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def run(command, out_path, rss=False):
    """Wall seconds, peak RSS in KiB (with `rss`, else 0) and the exit code of
    one whole process, started straight from this script.

    The peak RSS comes from a second, untimed run under GNU time: a child
    forked from this script would count the script's own memory from before
    its exec, and a process started through GNU time (or any forking
    launcher) ran our search up to 2.6 times slower than the same process
    started directly, while rg ran the same either way."""
    with open(out_path, "wb") as out:
        started = time.perf_counter()
        code = subprocess.call(command, stdout=out, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - started
    peak = 0
    if rss:
        rss_path = out_path + ".rss"
        with open(os.devnull, "wb") as out:
            subprocess.call(["/usr/bin/time", "-q", "-f", "%M", "-o", rss_path] + command, stdout=out,
                            stderr=subprocess.DEVNULL)
        with open(rss_path) as f:
            peak = int(f.read().split()[-1])
    return wall, peak, code


def ours_command(search_run, root, query, regex, case_sensitive):
    command = [search_run]
    if regex:
        command.append("--regex")
    if case_sensitive:
        command.append("--case-sensitive")
    return command + [root, query]


def rg_command(root, query, regex, case_sensitive):
    # Our rules: hidden entries out, no ignore files, links not followed,
    # binary files skipped, 16 MiB limit; one line per match.
    command = ["rg", "--no-config", "--no-ignore", "--max-filesize", "16M", "--vimgrep"]
    if not regex:
        command.append("--fixed-strings")
    command.append("--case-sensitive" if case_sensitive else "--ignore-case")
    return command + ["--", query, root]


def start_load(count, seconds):
    loop = "import time\nend = time.time() + %d\nwhile time.time() < end: pass\n" % seconds
    return [subprocess.Popen([sys.executable, "-c", loop]) for _ in range(count)]


def stop_load(children):
    for child in children:
        if child.poll() is None:
            child.kill()
        child.wait()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    search_run = sys.argv[1]
    trees = [arg.split("=", 1) for arg in sys.argv[2:]]
    pairs = int(os.environ.get("BQ_BENCH_PAIRS", "10"))
    load_count = int(os.environ.get("BQ_BENCH_LOAD", "8"))
    phases = os.environ.get("BQ_BENCH_PHASES", "quiet,loaded").split(",")
    work = tempfile.mkdtemp(prefix="bq-bench-")
    ours_out = os.path.join(work, "ours")
    rg_out = os.path.join(work, "rg")
    print("cores: %d usable; whole processes, %d pairs A B A B per row; times in ms" %
          (len(os.sched_getaffinity(0)), pairs))
    header = ("%-9s %-16s %-6s %5s %5s | %7s %7s | %7s %7s | %5s %5s | %4s %4s %5s | %-7s | %5s %4s | %s"
              % ("tree", "query", "phase", "load1", "run", "ours", "median", "rg", "median", "min", "med",
                 "MiB", "rg", "RSS", "threads", "count", "", "target"))
    missed = []
    for phase in phases:
        load = []
        if phase == "loaded":
            # Bounded: the busy loops end by themselves even if this script dies.
            load = start_load(load_count, 1800)
            time.sleep(2)
        try:
            print("== %s%s" % (phase, " (%d busy loops)" % load_count if load else ""))
            print(header)
            for name, root in trees:
                # Warm the page cache for both.
                for q in QUERIES[name][:1]:
                    run(rg_command(root, q[1], q[2], q[3]), rg_out)
                    run(ours_command(search_run, root, q[1], q[2], q[3]), ours_out)
                for label, query, regex, case_sensitive in QUERIES[name]:
                    ours_times, rg_times, ours_rss, rg_rss, threads, running = [], [], [], [], set(), []
                    start_load1 = load1()
                    ours_count = rg_count = None
                    for pair in range(pairs):
                        measure = pair in (0, pairs - 1)
                        running.append(procs_running())
                        wall, rss, code = run(ours_command(search_run, root, query, regex, case_sensitive), ours_out, measure)
                        with open(ours_out) as f:
                            fields = f.read().split()
                        if code != 0 or len(fields) < 10:
                            sys.exit("search_run failed: %s" % " ".join(fields))
                        ours_times.append(wall)
                        ours_rss.append(rss)
                        ours_count = int(fields[1])
                        threads.add(int(fields[9]))
                        running.append(procs_running())
                        wall, rss, code = run(rg_command(root, query, regex, case_sensitive), rg_out, measure)
                        if code not in (0, 1):
                            sys.exit("rg failed with %d" % code)
                        rg_times.append(wall)
                        rg_rss.append(rss)
                        with open(rg_out, "rb") as f:
                            rg_count = sum(1 for _ in f)
                    ratio_min = min(ours_times) / min(rg_times)
                    ratio_med = statistics.median(ours_times) / statistics.median(rg_times)
                    rss_ratio = max(ours_rss) / max(rg_rss)
                    same = ours_count == rg_count and ours_count < CAP
                    limit = 1.0 if phase == "quiet" else 1.2
                    met = same and ratio_med <= limit and rss_ratio <= 2.0
                    verdict = "%s (median <= %.1fx rg, RSS <= 2x)" % ("met" if met else "MISSED", limit)
                    if not met:
                        missed.append((name, label, phase))
                    print("%-9s %-16s %-6s %5.1f %5.1f | %7.0f %7.0f | %7.0f %7.0f | %5.2f %5.2f | %4.0f %4.0f %5.2f | %-7s | %5d %4s | %s"
                          % (name, label, phase, start_load1, statistics.mean(running),
                             min(ours_times) * 1000, statistics.median(ours_times) * 1000,
                             min(rg_times) * 1000, statistics.median(rg_times) * 1000,
                             ratio_min, ratio_med, max(ours_rss) / 1024, max(rg_rss) / 1024, rss_ratio,
                             ",".join(str(t) for t in sorted(threads)), ours_count,
                             "same" if same else "rg=%d" % rg_count, verdict),
                          flush=True)
        finally:
            stop_load(load)
    print("load1: the 1-minute load average at the row's start; run: the mean count of running threads "
          "sampled before each process (both include the other work on the machine)")
    if missed:
        print("rows missing a target: " + "; ".join("%s/%s/%s" % m for m in missed))
    else:
        print("every row met its target")


if __name__ == "__main__":
    main()
