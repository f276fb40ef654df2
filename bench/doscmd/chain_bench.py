#!/usr/bin/env python3
"""doscmd over one chain of nested directories.

Each level is one directory "lNNNNN" holding the next level, and the deepest one holds one
.bak file, so the walk goes all the way down and climbs all the way back while the listing
stays one line (a file on every level would make the listing itself grow with the square
of the depth, each line holding the whole path). Seconds for the listing at each depth,
the median of several runs, and seconds per level: a walk that costs in proportion to the
depth shows a flat figure per level.

    chain_bench.py --doscmd PATH [--levels 1000,2000,3000,4000] [--runs 3] [--dir /tmp]

The chains are built under --dir and removed after (with rm -rf: they are deeper than a
path the host takes in one piece)."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

from listing_bench import count_lines, doscmd_run


def make_chain(root, levels):
    """Builds the chain level by level through descriptors: its paths outgrow PATH_MAX."""
    os.makedirs(root)
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for level in range(levels):
            name = "l%05d" % level
            os.mkdir(name, dir_fd=fd)
            child = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = child
        os.close(os.open("f.bak", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd))
    finally:
        os.close(fd)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--doscmd", required=True)
    parser.add_argument("--levels", default="1000,2000,3000,4000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--dir", default="/tmp")
    args = parser.parse_args()
    doscmd = os.path.abspath(args.doscmd)

    scratch = tempfile.mkdtemp(prefix="doscmd-chain-", dir=args.dir)
    try:
        work = os.path.join(scratch, "work")
        os.makedirs(work)
        for levels in [int(s) for s in args.levels.split(",") if s]:
            drive = os.path.join(scratch, "chain%d" % levels)
            make_chain(drive, levels)
            doscmd_run(doscmd, drive, work)  # warm the cache
            runs = [doscmd_run(doscmd, drive, work) for _ in range(args.runs)]
            seconds = statistics.median(r[0] for r in runs)
            listed = count_lines(os.path.join(work, "listing.dat"))
            note = "" if listed == 1 and all(r[2] == 0 for r in runs) else \
                "  MISMATCH: %d lines listed, not 1" % listed
            print("chain of %5d levels: %.3f s, %.1f us per level%s"
                  % (levels, seconds, 1e6 * seconds / levels, note))
            subprocess.run(["rm", "-rf", drive], check=True)
    finally:
        subprocess.run(["rm", "-rf", scratch])
    return 0


if __name__ == "__main__":
    sys.exit(main())
