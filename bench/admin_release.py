#!/usr/bin/env python3
"""Benchmark (not a test): the development build of the native zelmora-admin
(native preset: debug, ASan + UBSan) against the release preset's
(optimised, static, no sanitizers) on the same files:

  rows     `zelmora-admin rows DB orders` of a table of ROWS rows (the
           engine decoding every row: work for the processor);
  publish  `zelmora-admin publish NEW SHARE --force` of a database of MB
           megabytes (copy, flush, check and rename: work for the disk).

Prints the medians of RUNS runs of each, taken in alternation, of the wall
time and of the processor time, and their ratios.

    python3 bench/admin_release.py [--native build/native]
        [--release build/release] [--rows 200000] [--mb 200] [--runs 7]

Both presets must be built; jetwrite comes from the native build.
"""

import argparse
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def timed(command):
    """Wall time and processor time (user + system) of one run, in seconds.
    The processor time does not grow when other work shares the machine."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.perf_counter()
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def sync():
    # Dirty pages of one run must not be written during the next.
    os.sync()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--native", default="build/native")
    parser.add_argument("--release", default="build/release")
    parser.add_argument("--rows", type=int, default=200000)
    parser.add_argument("--mb", type=int, default=200)
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()
    tools = {"native (debug, ASan + UBSan)": Path(options.native) / "zelmora-admin",
             "release (optimised, static)": Path(options.release) / "zelmora-admin"}
    jetwrite = Path(options.native) / "jetwrite"
    for tool in list(tools.values()) + [jetwrite]:
        if not tool.exists():
            sys.exit("%s is missing: build the native and release presets" % tool)

    work = Path(tempfile.mkdtemp(prefix="zelmora-admin-bench-"))
    try:
        rng = random.Random(1)  # the same data in every run
        orders = work / "orders.csv"
        with open(orders, "w") as f:
            f.write("id:long,customer:long,amount:double,placed:datetime,note:text\n")
            for i in range(options.rows):
                f.write('%d,%d,%f,2024-%02d-%02d,"order %d of customer %d"\n' % (
                    i, i % 12000, rng.random() * 1000, i % 12 + 1, i % 28 + 1, i,
                    i % 12000))
        versions = work / "msysver.csv"
        versions.write_text('ver:text,ver_date:datetime\n"7",2024-01-31\n')
        rows_db = work / "rows.mde"
        subprocess.run([str(jetwrite), str(rows_db), "--format", "3",
                        "orders=%s" % orders, "msysver=%s" % versions], check=True)
        new_db = work / "new.mde"
        subprocess.run([str(jetwrite), str(new_db), "--format", "3",
                        "msysver=%s" % versions, "--filler-mb", str(options.mb)],
                       check=True)
        share = work / "share"
        share.mkdir()

        times = {(name, what): [] for name in tools for what in ("rows", "publish")}
        for _ in range(options.runs):
            for name, tool in tools.items():
                times[(name, "rows")].append(
                    timed([str(tool), "rows", str(rows_db), "orders"]))
                sync()
                times[(name, "publish")].append(
                    timed([str(tool), "publish", str(new_db), str(share), "--force"]))
                sync()

        print("%d runs each; %s: %.1f MB with %d rows; publish: %.0f MB" % (
            options.runs, rows_db.name, rows_db.stat().st_size / 1e6, options.rows,
            new_db.stat().st_size / 1e6))
        native, release = tools
        print("%-8s %-10s %32s %32s %7s" % ("", "", native, release, "ratio"))
        for what in ("rows", "publish"):
            for kind, index in (("wall", 0), ("processor", 1)):
                slow = statistics.median(t[index] for t in times[(native, what)])
                fast = statistics.median(t[index] for t in times[(release, what)])
                print("%-8s %-10s %30.3f s %30.3f s %7.2f" % (
                    what, kind, slow, fast, slow / fast))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
