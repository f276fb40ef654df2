#!/usr/bin/env python3
"""Whole-run benchmark: `tirloska C` in a pseudo-terminal over a tree of N .bak files among
N others, against `find DIR -iname '*.bak' -type f -delete` on a copy of the same tree, in
the same run; and the program's peak memory at two sizes.

    bench/program/whole_run.py [--files 100000] [--memory 10000,1000000] [--dir /tmp/x]

Build first (./run.sh builds build/tirloska and build/doscmd)."""

import argparse
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "..", "build")


def make_tree(root, files, per_dir=500):
    """files .bak files and as many others, per_dir of each in a directory."""
    os.makedirs(root)
    for d in range((files + per_dir - 1) // per_dir):
        sub = os.path.join(root, "d%05d" % d)
        os.mkdir(sub)
        for f in range(min(per_dir, files - d * per_dir)):
            open(os.path.join(sub, "f%04d.bak" % f), "w").close()
            open(os.path.join(sub, "g%04d.txt" % f), "w").close()


def run_in_pty(argv, cwd, env):
    """Runs argv on a pty of 80x25, draining its output; returns (seconds, maxrss KiB)."""
    start = time.perf_counter()
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(argv[0], argv, env)
    while True:
        try:
            if not os.read(master, 65536):
                break
        except OSError:
            break
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    os.close(master)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("tirloska failed: %r" % status)
    # ru_maxrss of the program itself; doscmd, its child, is measured by its own benchmark.
    return seconds, usage.ru_maxrss


def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True)
    return time.perf_counter() - start


def whole_run(base, files, repeats=1):
    """Times find -delete on a copy and tirloska on the tree, `repeats` times in turn, each on
    fresh trees; prints each pair and the median ratio; returns the program's peak RSS."""
    ratios = []
    rss = 0
    for repeat in range(repeats):
        tree = os.path.join(base, "tree")
        make_tree(tree, files)
        copy = os.path.join(base, "copy")
        shutil.copytree(tree, copy, symlinks=True)
        work = os.path.join(base, "work")
        os.mkdir(work)
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "DOS_DRIVE_C": tree, "TZ": "UTC"}
        subprocess.run(["sync"])
        # Each goes first in turn, so that neither always meets the warmer caches.
        find_argv = ["find", copy, "-iname", "*.bak", "-type", "f", "-delete"]
        if repeat % 2 == 0:
            find_seconds = timed(find_argv)
            run_seconds, rss = run_in_pty([os.path.join(BUILD, "tirloska"), "C"], work, env)
        else:
            run_seconds, rss = run_in_pty([os.path.join(BUILD, "tirloska"), "C"], work, env)
            find_seconds = timed(find_argv)
        left = sum(1 for _, _, names in os.walk(tree) for n in names if n.endswith(".bak"))
        ratios.append(run_seconds / find_seconds)
        print("files %d: tirloska %.3f s, find -delete %.3f s, ratio %.2f, peak RSS %d KiB, "
              ".bak left %d" % (files, run_seconds, find_seconds, ratios[-1], rss, left))
        shutil.rmtree(tree)
        shutil.rmtree(copy)
        shutil.rmtree(work)
    if repeats > 1:
        print("median ratio over %d runs: %.2f" % (repeats, sorted(ratios)[len(ratios) // 2]))
    return rss


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--memory", default="10000,1000000")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--dir", default=None)
    parser.add_argument("--build", default=BUILD, help="the build directory to measure")
    args = parser.parse_args()
    BUILD = os.path.abspath(args.build)
    base = tempfile.mkdtemp(prefix="tirloska-bench-", dir=args.dir)
    try:
        whole_run(os.path.join(base, "speed"), args.files, args.repeats)
        sizes = [int(n) for n in args.memory.split(",") if n]
        peaks = [whole_run(os.path.join(base, "memory%d" % n), n) for n in sizes]
        if len(peaks) == 2:
            print("peak RSS %d KiB at %d files, %d KiB at %d files: %+.1f%%" %
                  (peaks[0], sizes[0], peaks[1], sizes[1], 100.0 * (peaks[1] - peaks[0]) / peaks[0]))
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
