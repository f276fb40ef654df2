#!/usr/bin/env python3
"""doscmd listing benchmark.

Speed: `doscmd /C "dir X:\\*.bak /b /s >FILE"` against `find DIR -iname '*.bak' -type f`
(output to a file) on the same tree of N .bak files among N others, in the same run, warm
cache, median of several alternating runs.
Memory: doscmd's peak resident set (/usr/bin/time's %M, the child's getrusage: a child
forked from Python would carry Python's own peak) on trees of two sizes with the same
shape, and optionally on one flat directory of many entries that do not match.

    listing_bench.py --doscmd PATH [--files 100000] [--per-dir 100] [--runs 5]
                     [--memory 10000,1000000] [--flat 0] [--dir /tmp]

Sizes count files of each kind: --files 100000 makes 100,000 .bak files and 100,000 others,
--per-dir of each kind in a directory. The trees are built under --dir and removed after."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def make_tree(root, files, per_dir):
    os.makedirs(root)
    for d in range((files + per_dir - 1) // per_dir):
        sub = os.path.join(root, "d%05d" % d, "inner") if d % 2 else os.path.join(root, "d%05d" % d)
        os.makedirs(sub)
        for f in range(min(per_dir, files - d * per_dir)):
            os.close(os.open(os.path.join(sub, "f%05d.bak" % f), os.O_CREAT | os.O_WRONLY, 0o644))
            os.close(os.open(os.path.join(sub, "g%05d.txt" % f), os.O_CREAT | os.O_WRONLY, 0o644))


def make_flat(root, entries):
    os.makedirs(root)
    for f in range(entries):
        os.close(os.open(os.path.join(root, "n%07d.txt" % f), os.O_CREAT | os.O_WRONLY, 0o644))
    for f in range(10):
        os.close(os.open(os.path.join(root, "m%07d.bak" % f), os.O_CREAT | os.O_WRONLY, 0o644))


def run(argv, cwd, env, stdout=None):
    """Runs argv; returns (seconds, peak RSS in KiB, exit status)."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, env=env, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return time.perf_counter() - start, usage.ru_maxrss, child.returncode


def doscmd_run(doscmd, drive, work):
    env = {"DOS_DRIVE_X": drive, "PATH": "/usr/bin:/bin"}
    return run([doscmd, "/C", "dir X:\\*.bak /b /s >listing.dat"], work, env)


def doscmd_peak(doscmd, drive, work):
    """Peak RSS in KiB of one doscmd run, as /usr/bin/time measures it."""
    report = os.path.join(work, "time.out")
    env = {"DOS_DRIVE_X": drive, "PATH": "/usr/bin:/bin"}
    run(["/usr/bin/time", "-f", "%M", "-o", report, doscmd, "/C",
         "dir X:\\*.bak /b /s >listing.dat"], work, env)
    with open(report) as f:
        return int(f.read().split()[-1])


def find_run(drive, work):
    with open(os.path.join(work, "find.out"), "wb") as out:
        return run(["find", drive, "-iname", "*.bak", "-type", "f"], work, os.environ, out)


def count_lines(path):
    with open(path, "rb") as f:
        return sum(1 for _ in f)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--doscmd", required=True)
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--per-dir", type=int, default=100)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--memory", default="10000,1000000")
    parser.add_argument("--flat", type=int, default=0)
    parser.add_argument("--dir", default="/tmp")
    args = parser.parse_args()
    doscmd = os.path.abspath(args.doscmd)

    scratch = tempfile.mkdtemp(prefix="doscmd-bench-", dir=args.dir)
    try:
        work = os.path.join(scratch, "work")
        os.makedirs(work)
        drive = os.path.join(scratch, "speed")
        t0 = time.perf_counter()
        make_tree(drive, args.files, args.per_dir)
        print("tree: %d .bak among %d others, %d per directory (built in %.1f s)"
              % (args.files, args.files, args.per_dir, time.perf_counter() - t0))
        doscmd_run(doscmd, drive, work)  # warm the cache
        find_run(drive, work)
        ours, theirs = [], []
        for _ in range(args.runs):
            ours.append(doscmd_run(doscmd, drive, work)[0])
            theirs.append(find_run(drive, work)[0])
        listed = count_lines(os.path.join(work, "listing.dat"))
        found = count_lines(os.path.join(work, "find.out"))
        if listed != found or listed != args.files:
            print("MISMATCH: doscmd listed %d, find found %d" % (listed, found))
        a, b = statistics.median(ours), statistics.median(theirs)
        print("speed: doscmd %.3f s, find %.3f s, ratio %.2f (target at most 1.20)" % (a, b, a / b))
        shutil.rmtree(drive)

        peaks = []
        for size in [int(s) for s in args.memory.split(",") if s]:
            tree = os.path.join(scratch, "mem%d" % size)
            make_tree(tree, size // 2, args.per_dir)
            rss = doscmd_peak(doscmd, tree, work)
            peaks.append((size, rss))
            print("memory: %d files: peak RSS %d KiB" % (size, rss))
            shutil.rmtree(tree)
        if len(peaks) >= 2:
            low, high = peaks[0][1], peaks[-1][1]
            print("memory: %d vs %d files: %+.1f%% (target within 10%%)"
                  % (peaks[0][0], peaks[-1][0], 100.0 * (high - low) / low))
        if args.flat:
            tree = os.path.join(scratch, "flat")
            make_flat(tree, args.flat)
            rss = doscmd_peak(doscmd, tree, work)
            print("memory: one directory of %d entries, 10 matching: peak RSS %d KiB"
                  % (args.flat, rss))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
