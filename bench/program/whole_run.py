#!/usr/bin/env python3
"""Whole-run benchmark: `tirloska C` in a pseudo-terminal against find -delete and against
the floor of its own rules, each contender on a tree of its own, in rounds:

  program   tirloska C
  floor     bench/program/floor: the listing by doscmd, then for each listed file only the
            calls the deletion rules make (the log line's write, the watches' epoll_wait,
            fstatat, unlinkat, the directory held; each new directory opened and the levels
            above it watched): what no run can go below
  find      find DIR -iname '*.bak' -type f -delete
  (also, with --contenders: floor-mapped, the floor with its log written through a shared
  mapping; find-log, stdbuf -oL find DIR -iname '*.bak' -type f -print -delete >> LOG;
  baseline, the tirloska of the build named by --baseline, to set a change against the
  program before it in the same rounds)

A tree's speed depends on how it was made: a copy made by `cp -a` has its inodes in the
source's readdir order, which favours find's order; a tree made in sorted name order favours
the listing's. So every round draws one shuffled order of creation, as a tree grows over the
years, and makes each contender's tree anew in that same order; the contenders then run one
after the other, each round starting with the next one, every run in a pty (the same harness
for all) after a sync. Each round gives the ratios of its own runs, of the wall clock and of
the processor time used; the medians and spreads (lowest to highest) are printed for each
tree:

  flat      directories of 500 .bak and 500 .txt files each (200 of them at 100,000 files)
  deep      1,000 leaves three levels down (10 x 10 x 10), the .bak files spread evenly
            over them (100 each at 100,000 files)

on each file system asked for: the disk of --dir (normally /tmp; its type is printed) and a
tmpfs mounted for the run (root only; skipped otherwise).

Then the system calls per deleted file of the program and of the floor, from `strace -c`
over a run of each (the listing prepared beforehand, so that doscmd's walk does not count),
and the program's own peak memory at two sizes (bench/program/own_peak: the program's own
VmHWM, read at its exit; neither a parent's pages nor its interpreter's count).

    bench/program/whole_run.py [--files 100000] [--repeats 9] [--trees flat,deep]
                               [--systems disk,tmpfs] [--contenders program,floor,find]
                               [--baseline BUILD]
                               [--calls 10000] [--memory 10000,1000000] [--dir DIR]

Build first: ./test.sh builds build/ with the tests and the benchmarks (floor, own_peak);
pass --build for another build directory. Measurements want quiet cores: pin the benchmark
(taskset -c 12-14 python3 bench/program/whole_run.py ...) away from other work."""

import argparse
import ctypes
import os
import pty
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "..", "build")
BASELINE = None  # --baseline: another build's tirloska (and its doscmd), for before and after


def program(name):
    """A program of the build: tirloska and doscmd at its top, the benchmarks' own beside
    their sources' place."""
    for where in (os.path.join(BUILD, name), os.path.join(BUILD, "bench", "program", name)):
        if os.path.exists(where):
            return where
    sys.exit("%s is not built in %s" % (name, BUILD))


def flat_layout(files, per_dir=500):
    """files .bak files and as many others, per_dir of each in a directory."""
    directories, names = [], []
    for d in range((files + per_dir - 1) // per_dir):
        sub = "d%05d" % d
        directories.append([sub])
        for f in range(min(per_dir, files - d * per_dir)):
            names.append(os.path.join(sub, "f%04d.bak" % f))
            names.append(os.path.join(sub, "g%04d.txt" % f))
    return directories, names


def deep_layout(files, fanout=10):
    """files .bak files over fanout**3 leaves three levels down, evenly."""
    directories, names = [], []
    leaves = []
    for a in range(fanout):
        directories.append(["a%02d" % a])
        for b in range(fanout):
            directories.append(["a%02d" % a, "b%02d" % b])
            for c in range(fanout):
                leaf = ["a%02d" % a, "b%02d" % b, "c%02d" % c]
                directories.append(leaf)
                leaves.append(os.path.join(*leaf))
    per_leaf = (files + len(leaves) - 1) // len(leaves)
    made = 0
    for leaf in leaves:
        for f in range(min(per_leaf, files - made)):
            names.append(os.path.join(leaf, "f%04d.bak" % f))
        made += min(per_leaf, files - made)
    return directories, names


LAYOUTS = {"flat": flat_layout, "deep": deep_layout}


def creation_order(shape, files, seed):
    """The directories (parents first, each level shuffled) and the files (all of them in
    one shuffled order) of a tree, as one round makes every contender's tree."""
    directories, names = LAYOUTS[shape](files)
    shuffle = random.Random(seed)
    levels = {}
    for parts in directories:
        levels.setdefault(len(parts), []).append(os.path.join(*parts))
    ordered = []
    for depth in sorted(levels):
        shuffle.shuffle(levels[depth])
        ordered += levels[depth]
    shuffle.shuffle(names)
    return ordered, names


def make_tree(root, order):
    directories, names = order
    os.makedirs(root)
    for d in directories:
        os.mkdir(os.path.join(root, d))
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL
    for name in names:
        os.close(os.open(os.path.join(root, name), flags, 0o644))


def mount_tmpfs(where, size="4g"):
    """Mounts a tmpfs at where; False when the host refuses (not root, or no right)."""
    libc = ctypes.CDLL(None, use_errno=True)
    os.makedirs(where, exist_ok=True)
    options = ("size=%s" % size).encode()
    return libc.mount(b"tmpfs", where.encode(), b"tmpfs", 0, options) == 0


def umount(where):
    libc = ctypes.CDLL(None, use_errno=True)
    libc.umount2(where.encode(), 2)  # MNT_DETACH


def file_system_type(path):
    return subprocess.run(["df", "--output=fstype", path], capture_output=True, text=True,
                          check=True).stdout.split()[-1]


def run_in_pty(argv, cwd, env, cpu=None):
    """Runs argv on a pty, draining its output; returns the seconds it took. The processor
    time it and its children used goes to cpu[0] when cpu is given."""
    start = time.perf_counter()
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    while True:
        try:
            if not os.read(master, 65536):
                break
        except OSError:
            break
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    if cpu is not None:
        cpu[0] = usage.ru_utime + usage.ru_stime
    os.close(master)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed: %r" % (argv[0], status))
    return seconds


def env_for(drive, comspec=None):
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "DOS_DRIVE_C": drive, "TZ": "UTC",
           "LANG": "C.UTF-8"}
    if comspec:
        env["COMSPEC"] = comspec
    return env


def bak_left(tree):
    return sum(1 for _, _, names in os.walk(tree) for n in names if n.endswith(".bak"))


def contender(name, tree, work):
    """argv and environment of one contender's run over tree, in the directory work."""
    if name == "program":
        return [program("tirloska"), "C"], env_for(tree)
    if name == "baseline":
        return [os.path.join(BASELINE, "tirloska"), "C"], env_for(tree)
    if name == "floor":
        return [program("floor"), program("doscmd")], env_for(tree)
    if name == "floor-mapped":
        return [program("floor"), "--mapped-log", program("doscmd")], env_for(tree)
    if name == "find":
        return ["/usr/bin/find", tree, "-iname", "*.bak", "-type", "f", "-delete"], env_for(tree)
    if name == "find-log":
        command = ("exec stdbuf -oL find '%s' -iname '*.bak' -type f -print -delete >> '%s'" %
                   (tree, os.path.join(work, "peer.log")))
        return ["/bin/sh", "-c", command], env_for(tree)
    sys.exit("no contender %s" % name)


def spread(values):
    return "median %.3f, spread %.3f-%.3f" % (statistics.median(values), min(values), max(values))


def speed(base, system, shape, files, repeats, names, pairs):
    """Each round: one shuffled order, every contender's tree made in it, the trees made and
    the runs made in an order that starts one further each round; the ratios of that round's
    runs."""
    ratios = {pair: [] for pair in pairs}
    cpu_ratios = {pair: [] for pair in pairs}
    seconds_of = {name: [] for name in names}
    for repeat in range(repeats):
        order = creation_order(shape, files, seed=repeat + 1)
        turn = names[repeat % len(names):] + names[:repeat % len(names)]
        # Made in the order of the runs too, so that no contender always has the oldest tree.
        trees, works = {}, {}
        for name in turn:
            trees[name] = os.path.join(base, "tree-" + name)
            works[name] = os.path.join(base, "work-" + name)
            make_tree(trees[name], order)
            os.mkdir(works[name], 0o700)
        seconds, cpu = {}, {}
        for name in turn:
            argv, env = contender(name, trees[name], works[name])
            subprocess.run(["sync"], check=True)
            used = [0.0]
            seconds[name] = run_in_pty(argv, works[name], env, used)
            cpu[name] = used[0]
        for name in names:
            left = bak_left(trees[name])
            if left:
                sys.exit("%s left %d .bak files" % (name, left))
            seconds_of[name].append(seconds[name])
            shutil.rmtree(trees[name])
            shutil.rmtree(works[name])
        for pair in pairs:
            top, bottom = pair.split("/")
            ratios[pair].append(seconds[top] / seconds[bottom])
            cpu_ratios[pair].append(cpu[top] / cpu[bottom])
        print("%s %s, files %d, round %d, order %s: %s; %s" %
              (system, shape, files, repeat + 1, ",".join(turn),
               ", ".join("%s %.3f s" % (n, seconds[n]) for n in names),
               ", ".join("%s %.3f" % (p, ratios[p][-1]) for p in pairs)), flush=True)
    print("%s %s, %d files, %d rounds: %s" %
          (system, shape, files, repeats,
           "; ".join("%s %.3f s" % (n, statistics.median(seconds_of[n])) for n in names)))
    # Processor time too: on a shared machine the wall clock also holds the waits for others.
    for pair in pairs:
        print("  %-22s %s; processor time %s" % (pair, spread(ratios[pair]), spread(cpu_ratios[pair])),
              flush=True)
    return {pair: statistics.median(values) for pair, values in ratios.items()}


def prepared_listing(base, tree):
    """The listing of tree written once, and an interpreter that only copies it."""
    listing = os.path.join(base, "listing.dat")
    subprocess.run([program("doscmd"), "/C", "dir C:\\*.bak /b /s >listing.dat"], cwd=base,
                   env=env_for(tree), check=True)
    comspec = os.path.join(base, "comspec")
    with open(comspec, "w") as f:
        f.write("#!/bin/sh\nexec cat '%s' > tirloska.dat\n" % listing)
    os.chmod(comspec, 0o755)
    return comspec


def strace_counts(argv, cwd, env, counts):
    run_in_pty(["/usr/bin/strace", "-c", "-o", counts] + argv, cwd, env)
    per_call, total = {}, 0
    with open(counts) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit():
                if fields[-1] == "total":
                    total = int(fields[3])
                else:
                    per_call[fields[-1]] = int(fields[3])
    return per_call, total


def calls_per_file(base, files):
    """strace -c over the program and over the floor on each tree (their own process only:
    the interpreter is a cat of a prepared listing); calls per deleted file."""
    for shape in ("flat", "deep"):
        for name in ("program", "floor"):
            where = os.path.join(base, shape + "-" + name)
            os.makedirs(where)
            tree = os.path.join(where, "tree")
            make_tree(tree, creation_order(shape, files, seed=1))
            comspec = prepared_listing(where, tree)
            work = os.path.join(where, "work")
            os.mkdir(work, 0o700)
            if name == "program":
                argv, env = [program("tirloska"), "C"], env_for(tree, comspec)
            else:
                argv, env = [program("floor"), comspec], env_for(tree)
            per_call, total = strace_counts(argv, work, env, os.path.join(where, "counts"))
            left = bak_left(tree)
            if left:
                sys.exit("%s left %d .bak files" % (name, left))
            shutil.rmtree(where)
            shown = ", ".join("%s %.3f" % (call, n / files)
                              for call, n in sorted(per_call.items(), key=lambda item: -item[1])
                              if n >= files / 100)
            print("calls per file, %s %s, %d files (strace -c): %.3f in all; %s" %
                  (shape, name, files, total / files, shown), flush=True)


def memory(base, files):
    where = os.path.join(base, "memory%d" % files)
    os.makedirs(where)
    tree = os.path.join(where, "tree")
    make_tree(tree, creation_order("flat", files, seed=1))
    comspec = prepared_listing(where, tree)
    work = os.path.join(where, "work")
    os.mkdir(work, 0o700)
    out = os.path.join(where, "peak.txt")
    run_in_pty([program("own_peak"), out, program("tirloska"), "C"], work, env_for(tree, comspec))
    with open(out) as f:
        peak = int(f.read().split()[-1])
    left = bak_left(tree)
    shutil.rmtree(where)
    if left:
        sys.exit("tirloska left %d .bak files" % left)
    print("files %d: tirloska's own peak %d KiB" % (files, peak), flush=True)
    return peak


def main():
    global BUILD, BASELINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--repeats", type=int, default=9)
    parser.add_argument("--trees", default="flat,deep")
    parser.add_argument("--systems", default="disk,tmpfs")
    parser.add_argument("--contenders", default="program,floor,find")
    parser.add_argument("--ratios", default=None,
                        help="pairs to report, e.g. program/find,program/floor (default: each "
                             "contender over each later one)")
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--memory", default="10000,1000000")
    parser.add_argument("--dir", default=None, help="where the disk's trees go (default: /tmp)")
    parser.add_argument("--build", default=BUILD, help="the build directory to measure")
    parser.add_argument("--baseline", default=None,
                        help="another build directory, whose tirloska runs as the contender "
                             "'baseline' (add it to --contenders)")
    args = parser.parse_args()
    BUILD = os.path.abspath(args.build)
    BASELINE = os.path.abspath(args.baseline) if args.baseline else None
    names = [n for n in args.contenders.split(",") if n]
    pairs = ([p for p in args.ratios.split(",") if p] if args.ratios else
             ["%s/%s" % (a, b) for i, a in enumerate(names) for b in names[i + 1:]])
    base = tempfile.mkdtemp(prefix="tirloska-bench-", dir=args.dir)
    try:
        summary = []
        for system in [s for s in args.systems.split(",") if s] if args.repeats > 0 else []:
            for shape in [t for t in args.trees.split(",") if t]:
                where = os.path.join(base, "speed-%s-%s" % (system, shape))
                if system == "tmpfs":
                    if not mount_tmpfs(where):
                        print("tmpfs: skipped, the host refuses to mount one (run as root)")
                        break
                    try:
                        medians = speed(os.path.join(where, "run"), "tmpfs", shape, args.files,
                                        args.repeats, names, pairs)
                    finally:
                        umount(where)
                else:
                    os.makedirs(where)
                    medians = speed(where, file_system_type(where), shape, args.files,
                                    args.repeats, names, pairs)
                summary.append(("%s %s" % (file_system_type(base) if system != "tmpfs"
                                           else "tmpfs", shape), medians))
        if summary:
            print("medians, %d files, %d rounds:" % (args.files, args.repeats))
            print("  %-12s %s" % ("", " ".join("%14s" % p for p in pairs)))
            for label, medians in summary:
                print("  %-12s %s" % (label, " ".join("%14.3f" % medians[p] for p in pairs)))
        if args.calls > 0 and shutil.which("strace"):
            calls_per_file(os.path.join(base, "calls"), args.calls)
        sizes = [int(n) for n in args.memory.split(",") if n]
        peaks = [memory(base, n) for n in sizes]
        if len(peaks) == 2:
            print("tirloska's own peak %d KiB at %d files, %d KiB at %d files: %+.1f%%" %
                  (peaks[0], sizes[0], peaks[1], sizes[1], 100.0 * (peaks[1] - peaks[0]) / peaks[0]))
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
