#!/usr/bin/env python3
"""Update benchmark on the Wine bench (prints figures, asserts nothing).

    python3 bench/update_copy.py [--native build/native] [--win32 build/win32]
                                 [--mb 200] [--runs 9]

Under one Wine session, with a local copy and a newer network copy of
--mb megabytes (written by jetwrite, published with zelmora-admin so that
its digest lies beside it), it measures in alternation:
  update     zelmora.exe bringing in the newer copy: the time from the
             appearance of the new file "zelmora.mde_" until it has replaced
             the local copy (shell copy while the network copy is held,
             its length and time compared, length and version check of the
             new file, its digest worked out on other cores while it is
             written to the disk and compared with the published one,
             replace), and the time from its start until Access (the
             stand-in) starts;
  unchecked  the same update of a master copied by hand (no digest beside
             it: nothing to check against), for what the check costs;
  no update  zelmora.exe with equal versions: start until Access starts;
  platform   platform-copy.exe, CopyFileA of the same file into the same
             folder, timed inside the process (and its whole run);
  durable    the same followed by FlushFileBuffers of the new file, the
             platform's copy that survives a power cut.
The update path against the platform's copy is the first ratio, against
the durable one the second (goal: <= 1.15 with the check); the third is what
the update adds to a start (the notice, answered at once by the dialog
answerer, included) against the platform's copy. The machine's load average
is printed with the figures.
The old local copy is put back with a hard link and the page cache is
written out (sync) before every run, so each run copies onto a quiet disk.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "wine"))

from bench import Bench, BenchError  # noqa: E402
from bench_secrets import Secrets  # noqa: E402
from version_setup import (NETWORK_DB, RunningProgram, VersionInstallation,  # noqa: E402
                           digest, make_database, wait_until)

SOURCE = ROOT / "bench" / "platform_copy.cpp"


def build_platform_copy(out_dir):
    exe = Path(out_dir) / "platform-copy.exe"
    if exe.exists() and exe.stat().st_mtime >= SOURCE.stat().st_mtime:
        return exe
    exe.parent.mkdir(parents=True, exist_ok=True)
    proc = subprocess.run(["i686-w64-mingw32-g++", "-O2", "-static", "-o", str(exe),
                           str(SOURCE)], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=300)
    if proc.returncode != 0:
        raise BenchError("could not build platform-copy.exe: %s"
                         % proc.stderr.decode(errors="replace"))
    return exe


def relink(target, source):
    target.unlink(missing_ok=True)
    os.link(source, target)


def quiet_disk():
    os.sync()
    time.sleep(0.2)


def run_launcher(bench, inst, update):
    """(seconds from the start to the new file's appearance and from there
    to the replacement, both None without an update; seconds from the start
    to Access's start)."""
    inst.standin.stop()
    inst.standin.reset()
    quiet_disk()
    started = time.time()
    run = RunningProgram(bench, inst.launcher)
    try:
        copy_span = lead = None
        if update:
            if not wait_until(inst.leftover_host.exists, 60, step=0.002):
                raise BenchError("the update did not begin")
            lead = time.time() - started
            began = time.monotonic()
            if not wait_until(lambda: not inst.leftover_host.exists(), 60, step=0.002):
                raise BenchError("the update did not end")
            copy_span = time.monotonic() - began
        if inst.standin.wait_started(60) is None:
            raise BenchError("Access was not started")
        run.wait(60)
    finally:
        run.close()
    return lead, copy_span, inst.standin.started_at() - started


def run_platform_copy(bench, exe, source_win, target_win, target_host, flush=False):
    """(seconds CopyFileA (and the flush) took inside the process, seconds of
    the whole run)."""
    target_host.unlink(missing_ok=True)
    result_win, result_host = bench.scratch("platform-copy.txt")
    quiet_disk()
    started = time.monotonic()
    status = bench.run_host(["wine", str(exe), source_win, target_win, result_win]
                            + (["flush"] if flush else []),
                            timeout=120, what="platform-copy")
    whole = time.monotonic() - started
    text = result_host.read_text().split() if result_host.exists() else []
    result_host.unlink(missing_ok=True)
    if status != 0 or len(text) != 2 or text[0] != "0":
        raise BenchError("CopyFileA failed: status %s, %r" % (status, text))
    return float(text[1]) / 1000.0, whole


def describe(name, values):
    ms = [v * 1000 for v in values]
    return "%-46s %8.1f %8.1f %8.1f   %s" % (name, statistics.median(ms), min(ms), max(ms),
                                            " ".join("%.0f" % v for v in ms))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", default=str(ROOT / "build" / "native"))
    parser.add_argument("--win32", default=str(ROOT / "build" / "win32"))
    parser.add_argument("--mb", type=int, default=200)
    parser.add_argument("--runs", type=int, default=9)
    options = parser.parse_args()
    native, win32 = Path(options.native).resolve(), Path(options.win32).resolve()
    os.environ.setdefault("ZELMORA_JETWRITE", str(native / "jetwrite"))
    secrets = Secrets(win32, native / "zelmora-admin")
    exe = build_platform_copy(native / "bench")
    admin = native / "zelmora-admin"

    samples = {key: [] for key in ("update", "unchecked", "lead", "start_update",
                                   "start_plain", "copy", "copy_whole", "durable")}
    print("load average (1, 5, 15 min) at the start: %.2f %.2f %.2f"
          % os.getloadavg())
    with Bench(native / "wine-bench", win32, log=print) as bench:
        with VersionInstallation(bench, secrets,
                                 local=dict(ver="1", filler_mb=options.mb),
                                 network=dict(ver="2", filler_mb=options.mb)) as inst:
            store = inst.network_dir / "store"
            store.mkdir()
            old, newer, same = store / "old.mde", store / "newer.mde", store / "same.mde"
            shutil.move(str(inst.local_host), old)
            shutil.move(str(inst.network_host), newer)
            make_database(same, ver="1", filler_mb=options.mb, note="نسخة الشبكة")
            # Published: the master and its digest file, tied to it by its
            # length and time, which a hard link keeps.
            published = store / "published"
            published.mkdir()
            proc = subprocess.run([str(admin), "publish", str(newer), str(published)],
                                  stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=600)
            if proc.returncode != 0:
                raise BenchError("publish failed: %s" % proc.stderr.decode(errors="replace"))
            newer = published / "zelmora.mde"
            digest_file = published / "zelmora.mde.digest"
            by_hand = store / "by-hand.mde"
            shutil.copyfile(newer, by_hand)
            size = newer.stat().st_size
            target_win = inst.local_database + ".platform"
            target_host = bench.host_path(target_win)

            digest_beside = inst.network_dir / "zelmora.mde.digest"

            def update(checked=True):
                relink(inst.local_host, old)
                relink(inst.network_host, newer if checked else by_hand)
                digest_beside.unlink(missing_ok=True)
                if checked:
                    shutil.copyfile(digest_file, digest_beside)
                lead, span, start = run_launcher(bench, inst, update=True)
                if digest(inst.local_host) != digest(newer):
                    raise BenchError("the update did not bring in the newer copy")
                if not checked:
                    samples["unchecked"].append(span)
                    return
                samples["update"].append(span)
                samples["lead"].append(lead)
                samples["start_update"].append(start)

            def unchecked():
                update(checked=False)

            def plain():
                relink(inst.local_host, old)
                relink(inst.network_host, same)
                samples["start_plain"].append(run_launcher(bench, inst, update=False)[2])

            def platform(flush=False):
                relink(inst.network_host, newer)
                inside, whole = run_platform_copy(bench, exe, NETWORK_DB, target_win,
                                                  target_host, flush)
                if target_host.stat().st_size != size:
                    raise BenchError("CopyFileA made a file of another length")
                target_host.unlink()
                if flush:
                    samples["durable"].append(inside)
                else:
                    samples["copy"].append(inside)
                    samples["copy_whole"].append(whole)

            def durable():
                platform(flush=True)

            steps = [update, plain, platform, durable, unchecked]
            for step in steps:  # warm-up, not counted
                step()
            for key in samples:
                samples[key].clear()
            for run in range(options.runs):
                first = run % len(steps)
                for step in steps[first:] + steps[:first]:
                    step()
            inst.standin.stop()
            shutil.rmtree(store, ignore_errors=True)

    median = {key: statistics.median(values) for key, values in samples.items()}
    print("\nUpdate of a %.0f MB copy against the platform's copy, %d runs each (ms):"
          % (size / 1e6, options.runs))
    print("%-46s %8s %8s %8s   %s" % ("", "median", "min", "max", "runs in order"))
    print(describe("update path (new file appears -> replaced)", samples["update"]))
    print(describe("same, master copied by hand (no check)", samples["unchecked"]))
    print(describe("CopyFileA (inside the process)", samples["copy"]))
    print(describe("CopyFileA + FlushFileBuffers (inside)", samples["durable"]))
    print(describe("platform-copy.exe whole run", samples["copy_whole"]))
    print(describe("launcher start -> Access, with the update", samples["start_update"]))
    print(describe("launcher start -> Access, equal versions", samples["start_plain"]))
    print(describe("launcher start -> new file appears (notice)", samples["lead"]))
    added = median["start_update"] - median["start_plain"]
    # On a shared machine the slow runs are other people's load; the
    # fastest runs show what each copy costs by itself.
    print("update path / CopyFileA: medians %.3f, fastest runs %.3f"
          % (median["update"] / median["copy"], min(samples["update"]) / min(samples["copy"])))
    print("update path / CopyFileA + FlushFileBuffers: medians %.3f, fastest runs %.3f "
          "(goal <= 1.15)" % (median["update"] / median["durable"],
                              min(samples["update"]) / min(samples["durable"])))
    print("update path / the same without the check: medians %.3f, fastest runs %.3f"
          % (median["update"] / median["unchecked"],
             min(samples["update"]) / min(samples["unchecked"])))
    print("load average (1, 5, 15 min) at the end: %.2f %.2f %.2f on %d cores"
          % (os.getloadavg() + (os.cpu_count(),)))
    print("time the update adds to a start / CopyFileA: %.0f ms / %.0f ms = %.3f"
          % (added * 1000, median["copy"] * 1000, added / median["copy"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
