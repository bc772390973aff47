"""Whole-process timing for the remote-file benchmarks: each case runs ours
and the peer alternately, checks our answer, and prints min and median."""
import os
import statistics
import subprocess
import sys
import time


def run(argv):
    """Seconds taken and the standard output; a failed run ends the benchmark."""
    started = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    took = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"{argv[0]} failed: {done.stderr.decode()}")
    return took, done.stdout.decode()


def alternate(cases, runs):
    """cases: (name, ours, peer, check of our output, peer's name[, target]);
    a case with a target (the highest median ratio) prints its verdict."""
    load = os.getloadavg()[0]
    note = f"; load average {load:.1f} on {os.cpu_count()} cores (other work was running)" if load > 1 else ""
    print(f"{runs} alternated runs each{note}")
    for name, ours, peer, check, peer_name, *target in cases:
        mine, theirs = [], []
        for _ in range(runs):
            took, out = ours()
            mine.append(took)
            theirs.append(peer()[0])
            check(out)
        ratio = statistics.median(mine) / statistics.median(theirs)
        print(f"{name}: ours min {min(mine) * 1000:.0f} ms median {statistics.median(mine) * 1000:.0f} ms; "
              f"{peer_name} min {min(theirs) * 1000:.0f} ms median {statistics.median(theirs) * 1000:.0f} ms; "
              f"median ratio {ratio:.2f}")
        if target:
            met = "met" if ratio <= target[0] else "MISSED"
            loads = " ".join(f"{x:.2f}" for x in os.getloadavg())
            print(f"{name}: verdict: {met} (target <= {target[0]}x {peer_name} by median, median {ratio:.2f}x, load {loads})")
