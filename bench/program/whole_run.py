#!/usr/bin/env python3
"""Whole-run benchmark: `tirloska C` in a pseudo-terminal over a tree of N .bak files among
N others, against the two peers a user would pick instead, each on its own copy of the same
tree, in one run:

  find      find DIR -iname '*.bak' -type f -delete
  find-log  stdbuf -oL find DIR -iname '*.bak' -type f -print -delete >> LOG
            (a record of one line per file, written out line by line, as tirloska's log)

The three take turns at going first, and the medians of the per-pair ratios are printed,
for each tree:

  flat      directories of 500 .bak and 500 .txt files each (200 of them at 100,000 files),
            in the benchmark's directory (--dir, normally /tmp: a local disk)
  deep      1,000 leaves three levels down (10 x 10 x 10), the .bak files spread evenly
            over them (100 each at 100,000 files)
  tmpfs     the flat tree on a tmpfs mounted for the run (root only; skipped otherwise)

Then the system calls per deleted file, from `strace -c -f` over a run on a flat tree of
10,000 files (the interpreter a `cat` of a prepared listing, so that doscmd's walk does
not count), and the program's own peak memory at two sizes.

    bench/program/whole_run.py [--files 100000] [--repeats 5] [--trees flat,deep,tmpfs]
                               [--calls 10000] [--memory 10000,1000000]

Build first: ./test.sh builds build/ with the tests; ./run.sh builds build-run/ (pass
--build build-run). Either holds tirloska and doscmd side by side."""

import argparse
import ctypes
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


def make_deep_tree(root, files, fanout=10):
    """files .bak files over fanout**3 leaves three levels down, evenly."""
    os.makedirs(root)
    leaves = []
    for a in range(fanout):
        for b in range(fanout):
            for c in range(fanout):
                leaf = os.path.join(root, "a%02d" % a, "b%02d" % b, "c%02d" % c)
                os.makedirs(leaf)
                leaves.append(leaf)
    per_leaf = (files + len(leaves) - 1) // len(leaves)
    made = 0
    for leaf in leaves:
        for f in range(min(per_leaf, files - made)):
            open(os.path.join(leaf, "f%04d.bak" % f), "w").close()
        made += min(per_leaf, files - made)


TREES = {"flat": make_tree, "deep": make_deep_tree, "tmpfs": make_tree}


def mount_tmpfs(where, size="2g"):
    """Mounts a tmpfs at where; False when the host refuses (not root, or no right)."""
    libc = ctypes.CDLL(None, use_errno=True)
    os.makedirs(where, exist_ok=True)
    options = ("size=%s" % size).encode()
    return libc.mount(b"tmpfs", where.encode(), b"tmpfs", 0, options) == 0


def umount(where):
    libc = ctypes.CDLL(None, use_errno=True)
    libc.umount2(where.encode(), 2)  # MNT_DETACH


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


def speed(base, files, repeats, shape="flat"):
    """Each repeat: three copies of a fresh tree, one for each contender, in rotating order."""
    ratios = {"find": [], "find-log": []}
    for repeat in range(repeats):
        tree = os.path.join(base, "tree")
        TREES[shape](tree, files)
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
        print("%s, files %d, order %s: tirloska %.3f s, find %.3f s, find-log %.3f s; ratios %.2f, %.2f"
              % (shape, files, ",".join(order), seconds["tirloska"], seconds["find"], seconds["find-log"],
                 ratios["find"][-1], ratios["find-log"][-1]), flush=True)
        for path in list(copies.values()) + [work]:
            shutil.rmtree(path)
        os.remove(peer_log)
    print("%s: median over %d pairs: tirloska / find %.2f, tirloska / find-log %.2f" %
          (shape, repeats, statistics.median(ratios["find"]), statistics.median(ratios["find-log"])),
          flush=True)


def calls_per_file(base, files):
    """strace -c -f over one run of the program on a flat tree; calls per deleted file."""
    tree = os.path.join(base, "tree")
    make_tree(tree, files)
    work = os.path.join(base, "work")
    os.mkdir(work)
    listing = os.path.join(base, "listing.dat")
    subprocess.run([os.path.join(BUILD, "doscmd"), "/C", "dir C:\\*.bak /b /s >listing.dat"],
                   cwd=base, env=env_for(tree), check=True)
    comspec = os.path.join(base, "comspec")
    with open(comspec, "w") as f:
        f.write("#!/bin/sh\nexec cat '%s' > tirloska.dat\n" % listing)
    os.chmod(comspec, 0o755)
    counts = os.path.join(base, "counts")
    run_in_pty(["/usr/bin/strace", "-c", "-f", "-o", counts, os.path.join(BUILD, "tirloska"), "C"],
               work, env_for(tree, comspec))
    left = bak_left(tree)
    if left:
        sys.exit("tirloska left %d .bak files" % left)
    per_call = {}
    total = 0
    with open(counts) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit():
                if fields[-1] == "total":
                    total = int(fields[3])
                else:
                    per_call[fields[-1]] = int(fields[3])
    shutil.rmtree(base)
    shown = ", ".join("%s %.2f" % (name, n / files)
                      for name, n in sorted(per_call.items(), key=lambda item: -item[1])
                      if n >= files / 10)
    print("calls per file over %d files (strace -c -f): %.2f in all; %s" % (files, total / files, shown),
          flush=True)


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
    parser.add_argument("--trees", default="flat,deep,tmpfs")
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--memory", default="10000,1000000")
    parser.add_argument("--dir", default=None)
    parser.add_argument("--build", default=BUILD, help="the build directory to measure")
    args = parser.parse_args()
    BUILD = os.path.abspath(args.build)
    base = tempfile.mkdtemp(prefix="tirloska-bench-", dir=args.dir)
    try:
        for shape in [t for t in args.trees.split(",") if t] if args.repeats > 0 else []:
            where = os.path.join(base, "speed-" + shape)
            if shape == "tmpfs":
                if not mount_tmpfs(where):
                    print("tmpfs: skipped, the host refuses to mount one (run as root)")
                    continue
                try:
                    speed(os.path.join(where, "run"), args.files, args.repeats, shape)
                finally:
                    umount(where)
            else:
                speed(where, args.files, args.repeats, shape)
        if args.calls > 0 and shutil.which("strace"):
            calls_per_file(os.path.join(base, "calls"), args.calls)
        sizes = [int(n) for n in args.memory.split(",") if n]
        peaks = [memory(os.path.join(base, "memory%d" % n), n) for n in sizes]
        if len(peaks) == 2:
            print("tirloska peak %d KiB at %d files, %d KiB at %d files: %+.1f%%" %
                  (peaks[0], sizes[0], peaks[1], sizes[1], 100.0 * (peaks[1] - peaks[0]) / peaks[0]))
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
