#!/usr/bin/env python3
"""The dry run against its peer: `tirloska --dry-run D` beside
`find DRIVE -iname '*.bak' -type f -printf '%s %p\\n'` (a listing with sizes, what the dry run
gives), by processor time: the user and system time of each command and of every child it
waited for (its interpreter), from wait4's resource usage. Wall time is printed beside it.

Two trees, each with FILES backup files and as many other files:

  flat   every file in one directory
  deep   directories ten wide and four levels down (10,000 leaves), the files spread evenly
         over the leaves

The contenders run in paired rounds (each round starts with the other one of the pair, after
one warm-up run of each), and every round gives the ratio of the pair's processor times; the
median and the spread (lowest to highest) are printed. A control pair, find against find,
shows how far two runs of one command differ on this machine. Measures and reports; never
fails.

    bench/program/dry_run_vs_find.py [--files 200000] [--rounds 7] [--trees flat,deep]
                                     [--dir DIR] [--build BUILD]

Build first (build/ by default). Pin it to quiet cores, away from other work:
    taskset -c 12-14 python3 bench/program/dry_run_vs_find.py"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def make_tree(top, kind, files):
    """FILES .bak files and as many .txt files below top, flat or deep."""
    os.makedirs(top)
    if kind == "flat":
        leaves = [top]
    else:
        leaves = []
        for a in range(10):
            for b in range(10):
                for c in range(10):
                    for d in range(10):
                        leaf = os.path.join(top, "d%d" % a, "e%d" % b, "f%d" % c, "g%d" % d)
                        os.makedirs(leaf)
                        leaves.append(leaf)
    for i in range(files):
        leaf = leaves[i % len(leaves)]
        for name in ("file%07d.bak" % i, "file%07d.txt" % i):
            with open(os.path.join(leaf, name), "wb") as out:
                out.write(b"x" * (i % 7))


def run(argv, env, cwd):
    """Runs argv with its output to /dev/null: (processor seconds, wall seconds, exit)."""
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(argv, env=env, cwd=cwd, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_utime + usage.ru_stime, wall, child.returncode


def summary(values):
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--files", type=int, default=200000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--trees", default="flat,deep")
    parser.add_argument("--dir", default=tempfile.gettempdir())
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    args = parser.parse_args()
    tirloska = os.path.abspath(os.path.join(args.build, "tirloska"))
    scratch = tempfile.mkdtemp(prefix="tirloska-dry-bench-", dir=args.dir)
    try:
        work = os.path.join(scratch, "work")
        os.makedirs(work, mode=0o700)
        print("%d backup files and %d others a tree, %d rounds, in %s" %
              (args.files, args.files, args.rounds, scratch))
        print("%-6s %-26s %-26s %-22s %-22s" %
              ("tree", "dry run / find (cpu)", "find / find (cpu)", "dry run cpu, wall s",
               "find cpu, wall s"))
        for kind in args.trees.split(","):
            top = os.path.join(scratch, kind)
            make_tree(top, kind, args.files)
            env = dict(os.environ, DOS_DRIVE_D=top, LC_ALL="C.UTF-8")
            dry = [tirloska, "--dry-run", "d"]
            find = ["find", top, "-iname", "*.bak", "-type", "f", "-printf", "%s %p\\n"]
            for argv in (dry, find):  # warm the caches
                run(argv, env, work)
            ratios, control = [], []
            times = {"dry": [], "find": [], "dry wall": [], "find wall": []}
            for round_number in range(args.rounds):
                order = [("dry", dry), ("find", find)]
                if round_number % 2:
                    order.reverse()
                got = {}
                for name, argv in order:
                    cpu, wall, status = run(argv, env, work)
                    if status != 0:
                        print("%s exited with %d" % (" ".join(argv), status), file=sys.stderr)
                    got[name] = cpu
                    times[name].append(cpu)
                    times[name + " wall"].append(wall)
                ratios.append(got["dry"] / got["find"])
                first, _, _ = run(find, env, work)
                second, _, _ = run(find, env, work)
                control.append(first / second if round_number % 2 else second / first)
            print("%-6s %-26s %-26s %-22s %-22s" %
                  (kind, summary(ratios), summary(control),
                   "%.3f, %.3f" % (statistics.median(times["dry"]),
                                   statistics.median(times["dry wall"])),
                   "%.3f, %.3f" % (statistics.median(times["find"]),
                                   statistics.median(times["find wall"]))))
            shutil.rmtree(top)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
