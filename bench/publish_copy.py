#!/usr/bin/env python3
"""Publish benchmark (prints figures, asserts nothing).

    python3 bench/publish_copy.py [--native build/native]
        [--release build/release] [--win32 build/win32] [--mb 200] [--runs 7]

`zelmora-admin publish --force NEW FOLDER` of a database of --mb megabytes
(copy with its digest taken on the way, flush, check, the copy read back
from the disk past the cache and compared, digest file, link, rename)
against a plain copy of the same file into the same folder followed by a
flush, in alternation in the same run, the page cache written out before
each run. The plain copy goes over the copy of the round before, as a copy
over the master would: a publish frees the blocks of the master it
retires, and so does a copy that replaces a file (on a file system that
discards freed blocks at once, as this one does, that is a cost of its own):

  file server  the release preset's zelmora-admin against a copy in 1 MiB
               reads and writes with fsync (the same pattern, without the
               checks); processor time (user + system) beside wall time;
  Windows      zelmora-admin.exe under Wine, publishing onto a drive mapped
               to a host folder, against platform-copy.exe (CopyFileA, then
               FlushFileBuffers); both timed as whole runs, Wine's process
               start included in both.

Goal: publish at most 1.5 times the plain copy with flush. The machine's
load average is printed with the figures.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "wine"))
sys.path.insert(0, str(ROOT / "bench"))

from bench import Bench, BenchError  # noqa: E402
from update_copy import build_platform_copy  # noqa: E402
from version_setup import make_database  # noqa: E402

CHUNK = 1 << 20


def timed(action):
    """Wall and processor time of `action` (children included), seconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    mine = resource.getrusage(resource.RUSAGE_SELF)
    started = time.perf_counter()
    action()
    wall = time.perf_counter() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    mine_after = resource.getrusage(resource.RUSAGE_SELF)
    cpu = sum(getattr(after, f) - getattr(before, f) for f in ("ru_utime", "ru_stime"))
    cpu += sum(getattr(mine_after, f) - getattr(mine, f) for f in ("ru_utime", "ru_stime"))
    return wall, cpu


def plain_copy(source, target):
    with open(source, "rb", buffering=0) as src, open(target, "wb", buffering=0) as dst:
        while True:
            block = src.read(CHUNK)
            if not block:
                break
            dst.write(block)
        os.fsync(dst.fileno())


def run(command, what):
    proc = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=900)
    if proc.returncode != 0:
        raise BenchError("%s failed: %s" % (what, proc.stderr.decode(errors="replace")))


def quiet_disk():
    os.sync()
    time.sleep(0.2)


def file_server(tool, new, work, runs):
    share = work / "share"
    share.mkdir()
    target = work / "plain-copy.mde"
    samples = {"publish": [], "copy": []}

    def publish():
        run([str(tool), "publish", str(new), str(share), "--force"], "publish")

    for n in range(runs + 1):  # the first round warms up, not counted
        for name, action in (("publish", publish),
                             ("copy", lambda: plain_copy(new, target)))[::1 if n % 2 else -1]:
            quiet_disk()
            figures = timed(action)
            if n:
                samples[name].append(figures)
    return samples


def windows(native, win32, new, runs):
    exe = build_platform_copy(native / "bench")
    samples = {"publish": [], "copy": [], "copy_inside": []}
    with Bench(native / "wine-bench", win32, log=print) as bench:
        folder_win = r"N:\publish-bench"
        folder = bench.network_dir / "publish-bench"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        bench.map_drive("n", bench.network_dir)
        new_win = bench.TOOLS_WIN + r"\publish-bench-new.mde"
        new_host = bench.host_path(new_win)
        shutil.copyfile(new, new_host)
        admin = bench.TOOLS_WIN + r"\zelmora-admin.exe"
        shutil.copyfile(win32 / "zelmora-admin.exe", bench.host_path(admin))
        target_win = folder_win + r"\plain-copy.mde"
        result_win, result_host = bench.scratch("platform-copy.txt")
        try:
            def publish():
                status = bench.run_host(["wine", admin, "publish", new_win, folder_win,
                                         "--force"], timeout=600, what="publish")
                if status != 0:
                    raise BenchError("zelmora-admin.exe publish failed (%d)" % status)

            def copy():
                status = bench.run_host(["wine", str(exe), new_win, target_win, result_win,
                                         "flush"], timeout=600, what="platform-copy")
                if status != 0:
                    raise BenchError("platform-copy.exe failed (%d)" % status)

            for n in range(runs + 1):
                for name, action in (("publish", publish),
                                     ("copy", copy))[::1 if n % 2 else -1]:
                    quiet_disk()
                    started = time.perf_counter()
                    action()
                    wall = time.perf_counter() - started
                    if not n:
                        continue
                    samples[name].append((wall, 0.0))
                    if name == "copy":
                        inside = float(result_host.read_text().split()[1]) / 1000.0
                        samples["copy_inside"].append((inside, 0.0))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
            new_host.unlink(missing_ok=True)
    return samples


def report(title, samples, cpu=True):
    med = {key: statistics.median(w for w, _ in values) for key, values in samples.items()}
    print("\n%s (%d runs each, median wall time):" % (title, len(samples["publish"])))
    for key, values in samples.items():
        print("  %-34s %8.1f ms   min %8.1f   runs %s" % (
            key, med[key] * 1000, min(w for w, _ in values) * 1000,
            " ".join("%.0f" % (w * 1000) for w, _ in values)))
    print("  publish / plain copy with flush: medians %.3f, fastest runs %.3f (goal <= 1.5)"
          % (med["publish"] / med["copy"],
             min(w for w, _ in samples["publish"]) / min(w for w, _ in samples["copy"])))
    if cpu:
        cpu_pub = statistics.median(c for _, c in samples["publish"])
        cpu_copy = statistics.median(c for _, c in samples["copy"])
        print("  processor time: publish %.0f ms, plain copy %.0f ms" %
              (cpu_pub * 1000, cpu_copy * 1000))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", default=str(ROOT / "build" / "native"))
    parser.add_argument("--release", default=str(ROOT / "build" / "release"))
    parser.add_argument("--win32", default=str(ROOT / "build" / "win32"))
    parser.add_argument("--mb", type=int, default=200)
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()
    native = Path(options.native).resolve()
    win32 = Path(options.win32).resolve()
    tool = Path(options.release).resolve() / "zelmora-admin"
    for needed in (tool, native / "jetwrite", win32 / "zelmora-admin.exe"):
        if not needed.exists():
            sys.exit("%s is missing: build the native, release and win32 presets" % needed)
    os.environ.setdefault("ZELMORA_JETWRITE", str(native / "jetwrite"))
    print("load average (1, 5, 15 min) at the start: %.2f %.2f %.2f on %d cores"
          % (os.getloadavg() + (os.cpu_count(),)))
    work = Path(tempfile.mkdtemp(prefix="zelmora-publish-bench-", dir=native))
    try:
        new = make_database(work / "new.mde", ver="7", filler_mb=options.mb)
        size = new.stat().st_size
        server = file_server(tool, new, work, options.runs)
        wine = windows(native, win32, new, options.runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("\nPublish of a %.0f MB database:" % (size / 1e6))
    report("file server: release zelmora-admin against a copy with fsync", server)
    report("Windows: zelmora-admin.exe under Wine against CopyFileA + FlushFileBuffers",
           wine, cpu=False)
    print("\nload average (1, 5, 15 min) at the end: %.2f %.2f %.2f"
          % os.getloadavg())
    return 0


if __name__ == "__main__":
    sys.exit(main())
