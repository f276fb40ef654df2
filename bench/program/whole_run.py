#!/usr/bin/env python3
"""Whole-run benchmark: `tirloska C` in a pseudo-terminal against find -delete and against
the floor of its own rules, by processor time, in rounds that resolve a few per cent on a
shared machine:

  program   tirloska C
  floor     bench/program/floor: the listing by doscmd, then for each listed file only the
            calls the deletion rules make (the log line's one write, the watches' epoll_wait,
            fstatat, unlinkat, the directory held; each new directory opened and the levels
            above it watched): what no run can go below
  find      find DIR -iname '*.bak' -type f -delete
  find2     the same find again: the control, find against itself in the same rounds, which
            says how far a ratio of 1 may stray
  (also, with --contenders: floor-mapped, the floor with its log written through a shared
  mapping, a reference line only; find-log, stdbuf -oL find ... -print -delete >> LOG;
  baseline, the tirloska of the build named by --baseline, to set a change against the
  program before it in the same rounds)

The method. Each contender's processor time is ru_utime + ru_stime of its process from
wait4, which counts doscmd and every other child it waited for. A round draws one shuffled
order of creation (as a tree grows over the years; a copy by `cp -a` would favour readdir's
order, one made in name order the listing's) and first makes every contender's tree in it,
then runs them back to back, each after a sync, in an order that starts one further each
round. The first round is dropped (caches, the image's first allocations), so the rounds
are a multiple of the contenders plus one, and each contender runs first equally often.
Each pair is the median of its per-round ratios, with a 95% interval from a bootstrap of
those ratios; the control find2/find stands beside them.

The trees: flat (directories of 500 .bak and 500 .txt files), deep (1,000 leaves three
levels down, 10 x 10 x 10, the .bak files spread evenly over them) and onedir (every .bak file
in one directory). The file systems: ext4, one of its own in a loop image in /dev/shm (root
only: mkfs.ext4 and mount -o loop), so that no other work's journal commits land in the runs;
where it cannot be made, the disk of --dir with half as many rounds again, said in the output;
disk, the file system of --dir (normally /tmp) as it is; tmpfs, mounted for the run (root
only).

Then the system calls per deleted file of the program and of the floor, from `strace -c`
over a run of each (the listing prepared beforehand, so that doscmd's walk does not count),
and peak memory (bench/program/own_peak: a program's own VmHWM, read at its exit; neither a
parent's pages nor its children's count): the program's own on flat trees of two sizes
(its interpreter a copy of a prepared listing), and doscmd's on a flat tree and on one
directory of each size.

    bench/program/whole_run.py [--files 50000] [--onedir-files 200000] [--rounds 8]
                               [--trees flat,deep,onedir] [--systems ext4,disk,tmpfs]
                               [--contenders program,floor,find,find2] [--baseline BUILD]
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
SETTLE_SECONDS = 1.0  # between a sync and the run after it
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


def onedir_layout(files):
    """files .bak files, all in one directory."""
    return [["big"]], [os.path.join("big", "f%07d.bak" % f) for f in range(files)]


LAYOUTS = {"flat": flat_layout, "deep": deep_layout, "onedir": onedir_layout}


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


def mount_ext4(where, image, files):
    """An ext4 of its own in a loop image at image (in /dev/shm), mounted at where, with room
    for the inodes of every tree of a round; False when it cannot be made (not root)."""
    if os.geteuid() != 0 or not shutil.which("mkfs.ext4"):
        return False
    os.makedirs(where, exist_ok=True)
    size = max(2 << 30, files * 4096 * 2)
    with open(image, "wb") as f:
        f.truncate(size)
    made = subprocess.run(["mkfs.ext4", "-q", "-F", "-N", str(files * 2 + 100000), image],
                          capture_output=True)
    if made.returncode != 0:
        os.unlink(image)
        return False
    if subprocess.run(["mount", "-o", "loop", image, where], capture_output=True).returncode:
        os.unlink(image)
        return False
    return True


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
    if name in ("find", "find2"):
        return ["/usr/bin/find", tree, "-iname", "*.bak", "-type", "f", "-delete"], env_for(tree)
    if name == "find-log":
        command = ("exec stdbuf -oL find '%s' -iname '*.bak' -type f -print -delete >> '%s'" %
                   (tree, os.path.join(work, "peer.log")))
        return ["/bin/sh", "-c", command], env_for(tree)
    sys.exit("no contender %s" % name)


def median_interval(values, draws=10000):
    """The median of values and its 95% interval by a bootstrap (seeded: the same each
    time)."""
    pick = random.Random(39)
    medians = sorted(statistics.median(pick.choices(values, k=len(values)))
                     for _ in range(draws))
    return statistics.median(values), medians[int(draws * 0.025)], medians[int(draws * 0.975) - 1]


def shown(values):
    middle, low, high = median_interval(values)
    return "%.3f [%.3f, %.3f]" % (middle, low, high)


def speed(base, system, shape, files, rounds, names, pairs):
    """rounds + 1 rounds, the first dropped: each makes every contender's tree in one
    shuffled order, then runs them back to back, each after a sync, starting one further
    each round. The per-round ratios of processor time (and of the wall clock) of each pair;
    their medians with intervals."""
    cpu_ratios = {pair: [] for pair in pairs}
    wall_ratios = {pair: [] for pair in pairs}
    cpu_of = {name: [] for name in names}
    for repeat in range(rounds + 1):
        order = creation_order(shape, files, seed=repeat + 1)
        turn = names[repeat % len(names):] + names[:repeat % len(names)]
        trees, works = {}, {}
        for name in turn:  # made in the order of the runs too
            trees[name] = os.path.join(base, "tree-" + name)
            works[name] = os.path.join(base, "work-" + name)
            make_tree(trees[name], order)
            os.mkdir(works[name], 0o700)
        seconds, cpu = {}, {}
        for name in turn:
            argv, env = contender(name, trees[name], works[name])
            subprocess.run(["sync"], check=True)
            # The kernel frees the inodes and dentries of a run's deletions after it, in
            # softirqs that may be charged to whatever process runs then: a pause lets it land
            # between the runs instead of in the next contender's processor time.
            time.sleep(SETTLE_SECONDS)
            used = [0.0]
            seconds[name] = run_in_pty(argv, works[name], env, used)
            cpu[name] = used[0]
        for name in names:
            left = bak_left(trees[name])
            if left:
                sys.exit("%s left %d .bak files" % (name, left))
            shutil.rmtree(trees[name])
            shutil.rmtree(works[name])
        dropped = repeat == 0
        if not dropped:
            for name in names:
                cpu_of[name].append(cpu[name])
            for pair in pairs:
                top, bottom = pair.split("/")
                cpu_ratios[pair].append(cpu[top] / cpu[bottom])
                wall_ratios[pair].append(seconds[top] / seconds[bottom])
        print("%s %s, files %d, round %d%s, order %s: %s; %s" %
              (system, shape, files, repeat, " (dropped)" if dropped else "", ",".join(turn),
               ", ".join("%s %.3f s cpu" % (n, cpu[n]) for n in names),
               ", ".join("%s %.3f" % (p, cpu[p.split("/")[0]] / cpu[p.split("/")[1]])
                         for p in pairs)), flush=True)
    print("%s %s, %d files, %d rounds kept: processor time %s" %
          (system, shape, files, rounds,
           "; ".join("%s %.3f s" % (n, statistics.median(cpu_of[n])) for n in names)))
    for pair in pairs:
        print("  %-20s processor time %s; wall clock %s" %
              (pair, shown(cpu_ratios[pair]), shown(wall_ratios[pair])), flush=True)
    return {pair: median_interval(values) for pair, values in cpu_ratios.items()}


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


def own_peak(argv, cwd, env, where):
    """A program's own peak memory in KiB (own_peak: its VmHWM at its exit)."""
    out = os.path.join(where, "peak.txt")
    run_in_pty([program("own_peak"), out] + argv, cwd, env)
    with open(out) as f:
        return int(f.read().split()[-1])


def memory(base, files):
    """The program's own peak on a flat tree (its interpreter a copy of a prepared listing),
    and doscmd's own on the same tree and on one directory of as many files."""
    where = os.path.join(base, "memory%d" % files)
    os.makedirs(where)
    tree = os.path.join(where, "tree")
    make_tree(tree, creation_order("flat", files, seed=1))
    work = os.path.join(where, "work")
    os.mkdir(work, 0o700)
    listing = ["/C", "dir C:\\*.bak /b /s >listing.dat"]
    doscmd_flat = own_peak([program("doscmd")] + listing, work, env_for(tree), where)
    comspec = prepared_listing(where, tree)
    peak = own_peak([program("tirloska"), "C"], work, env_for(tree, comspec), where)
    left = bak_left(tree)
    shutil.rmtree(tree)
    if left:
        sys.exit("tirloska left %d .bak files" % left)
    make_tree(tree, creation_order("onedir", files, seed=1))
    doscmd_onedir = own_peak([program("doscmd")] + listing, work, env_for(tree), where)
    shutil.rmtree(where)
    print("files %d: tirloska's own peak %d KiB; doscmd's own peak %d KiB flat, %d KiB in one "
          "directory" % (files, peak, doscmd_flat, doscmd_onedir), flush=True)
    return peak


def main():
    global BUILD, BASELINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=50000,
                        help=".bak files of the flat and deep trees")
    parser.add_argument("--onedir-files", type=int, default=200000,
                        help=".bak files of the one directory")
    parser.add_argument("--rounds", type=int, default=0,
                        help="rounds kept, a multiple of the contenders (default: twice as many "
                             "as contenders; three times on a disk shared with other work)")
    parser.add_argument("--trees", default="flat,deep,onedir")
    parser.add_argument("--systems", default="ext4,disk,tmpfs")
    parser.add_argument("--contenders", default="program,floor,find,find2")
    parser.add_argument("--ratios", default=None,
                        help="pairs to report, e.g. program/find,program/floor (default: "
                             "program/find, program/floor, find2/find and each other contender "
                             "over the program)")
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
    if args.ratios:
        pairs = [p for p in args.ratios.split(",") if p]
    else:
        pairs = [p for p in ("program/find", "program/floor", "find2/find")
                 if all(n in names for n in p.split("/"))]
        pairs += ["%s/program" % n for n in names
                  if n not in ("program", "floor", "find", "find2") and "program" in names]
        pairs += ["floor-mapped/floor"] if "floor-mapped" in names and "floor" in names else []
    if args.rounds % len(names):
        sys.exit("--rounds must be a multiple of the %d contenders" % len(names))
    base = tempfile.mkdtemp(prefix="tirloska-bench-", dir=args.dir)
    summary = []
    try:
        for system in [s for s in args.systems.split(",") if s]:
            rounds = args.rounds or 2 * len(names)
            for shape in [t for t in args.trees.split(",") if t]:
                files = args.onedir_files if shape == "onedir" else args.files
                where = os.path.join(base, "speed-%s-%s" % (system, shape))
                label = system
                mounted = None
                if system == "tmpfs":
                    if not mount_tmpfs(where, "%dg" % max(4, files * 4 * 2 // 1000000 + 1)):
                        print("tmpfs: skipped, the host refuses to mount one (run as root)")
                        break
                    mounted = where
                    run_in = os.path.join(where, "run")
                elif system == "ext4":
                    image = "/dev/shm/tirloska-bench-%d.img" % os.getpid()
                    # Every contender's tree of a round at once; the flat ones hold as many
                    # other files again.
                    if mount_ext4(where, image, files * 2 * len(names)):
                        mounted = where
                        label = "ext4 (own, loop in /dev/shm)"
                        run_in = os.path.join(where, "run")
                    else:
                        os.makedirs(where)
                        rounds = args.rounds or 3 * len(names)
                        label = "%s of %s (no ext4 of its own: not root; %d rounds)" % (
                            file_system_type(where), args.dir or "/tmp", rounds)
                        run_in = where
                else:
                    os.makedirs(where)
                    label = "%s of %s (shared)" % (file_system_type(where), args.dir or "/tmp")
                    run_in = where
                try:
                    os.makedirs(run_in, exist_ok=True)
                    results = speed(run_in, label, shape, files, rounds, names, pairs)
                finally:
                    if mounted:
                        umount(mounted)
                        if system == "ext4":
                            os.unlink(image)
                summary.append(("%s, %s %d" % (label, shape, files), rounds, results))
        if summary:
            print("medians of the per-round ratios of processor time [95% interval]:")
            for label, rounds, results in summary:
                print("  %s, %d rounds: %s" % (
                    label, rounds, "; ".join("%s %.3f [%.3f, %.3f]" % ((p,) + results[p])
                                             for p in pairs)))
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
