#!/usr/bin/env python3
"""Whole-run benchmark: `tirloska C` in a pseudo-terminal over a tree of N .bak files among
N others, against the two peers a user would pick instead, each on its own copy of the same
tree, in one run:

  find      find DIR -iname '*.bak' -type f -delete
  find-log  stdbuf -oL find DIR -iname '*.bak' -type f -print -delete >> LOG
            (a record of one line per file, written out line by line, as tirloska's log)

The three take turns at going first, and the medians of the per-pair ratios are printed.
Then the program's own peak memory at two sizes.

    bench/program/whole_run.py [--files 100000] [--repeats 5] [--memory 10000,1000000]

Build first (./run.sh builds build/tirloska and build/doscmd)."""

import argparse
import os
import pty
import shutil
import statistics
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
    """Runs argv on a pty, draining its output; returns the seconds it took."""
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
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    os.close(master)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %r" % (argv[0], status))
    return seconds


def timed_shell(command):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True)
    return time.perf_counter() - start


def env_for(drive, comspec=None):
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "DOS_DRIVE_C": drive, "TZ": "UTC",
           "LANG": "C.UTF-8"}
    if comspec:
        env["COMSPEC"] = comspec
    return env


def bak_left(tree):
    return sum(1 for _, _, names in os.walk(tree) for n in names if n.endswith(".bak"))


def speed(base, files, repeats):
    """Each repeat: three copies of a fresh tree, one for each contender, in rotating order."""
    ratios = {"find": [], "find-log": []}
    for repeat in range(repeats):
        tree = os.path.join(base, "tree")
        make_tree(tree, files)
        copies = {name: os.path.join(base, name) for name in ("tirloska", "find", "find-log")}
        for copy in copies.values():
            shutil.copytree(tree, copy, symlinks=True)
        shutil.rmtree(tree)
        work = os.path.join(base, "work")
        os.mkdir(work)
        peer_log = os.path.join(base, "peer.log")
        contenders = {
            "tirloska": lambda: run_in_pty([os.path.join(BUILD, "tirloska"), "C"], work,
                                           env_for(copies["tirloska"])),
            "find": lambda: timed_shell("find '%s' -iname '*.bak' -type f -delete" % copies["find"]),
            "find-log": lambda: timed_shell(
                "stdbuf -oL find '%s' -iname '*.bak' -type f -print -delete >> '%s'" %
                (copies["find-log"], peer_log)),
        }
        order = ["tirloska", "find", "find-log"]
        order = order[repeat % 3:] + order[:repeat % 3]
        subprocess.run(["sync"])
        seconds = {name: contenders[name]() for name in order}
        for name in copies:
            left = bak_left(copies[name])
            if left:
                sys.exit("%s left %d .bak files" % (name, left))
        for peer in ratios:
            ratios[peer].append(seconds["tirloska"] / seconds[peer])
        print("files %d, order %s: tirloska %.3f s, find %.3f s, find-log %.3f s; ratios %.2f, %.2f"
              % (files, ",".join(order), seconds["tirloska"], seconds["find"], seconds["find-log"],
                 ratios["find"][-1], ratios["find-log"][-1]), flush=True)
        for path in list(copies.values()) + [work]:
            shutil.rmtree(path)
        os.remove(peer_log)
    print("median over %d pairs: tirloska / find %.2f, tirloska / find-log %.2f" %
          (repeats, statistics.median(ratios["find"]), statistics.median(ratios["find-log"])))


def peak_kib(argv, cwd, env):
    """The peak resident set of argv itself. /usr/bin/time forks from its own small image
    (a process forked from this Python would start with Python's pages counted), and the
    interpreter the program starts is a plain `cat` of a prepared listing here, so that its
    pages do not count either; doscmd's own peak is measured apart."""
    out = os.path.join(cwd, "peak.txt")
    run_in_pty(["/usr/bin/time", "-f", "%M", "-o", out] + argv, cwd, env)
    with open(out) as f:
        return int(f.read().split()[-1])


def memory(base, files):
    tree = os.path.join(base, "tree")
    make_tree(tree, files)
    work = os.path.join(base, "work")
    os.mkdir(work)
    listing = os.path.join(base, "listing.dat")
    doscmd_peak = peak_kib([os.path.join(BUILD, "doscmd"), "/C",
                            "dir C:\\*.bak /b /s >listing.dat"], base, env_for(tree))
    comspec = os.path.join(base, "comspec")
    with open(comspec, "w") as f:
        f.write("#!/bin/sh\nexec cat '%s' > tirloska.dat\n" % listing)
    os.chmod(comspec, 0o755)
    program_peak = peak_kib([os.path.join(BUILD, "tirloska"), "C"], work, env_for(tree, comspec))
    left = bak_left(tree)
    shutil.rmtree(base)
    if left:
        sys.exit("tirloska left %d .bak files" % left)
    print("files %d: tirloska peak %d KiB, doscmd peak %d KiB" % (files, program_peak, doscmd_peak),
          flush=True)
    return program_peak


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--memory", default="10000,1000000")
    parser.add_argument("--dir", default=None)
    parser.add_argument("--build", default=BUILD, help="the build directory to measure")
    args = parser.parse_args()
    BUILD = os.path.abspath(args.build)
    base = tempfile.mkdtemp(prefix="tirloska-bench-", dir=args.dir)
    try:
        if args.repeats > 0:
            speed(os.path.join(base, "speed"), args.files, args.repeats)
        sizes = [int(n) for n in args.memory.split(",") if n]
        peaks = [memory(os.path.join(base, "memory%d" % n), n) for n in sizes]
        if len(peaks) == 2:
            print("tirloska peak %d KiB at %d files, %d KiB at %d files: %+.1f%%" %
                  (peaks[0], sizes[0], peaks[1], sizes[1], 100.0 * (peaks[1] - peaks[0]) / peaks[0]))
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
