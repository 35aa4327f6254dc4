#!/usr/bin/env python3
"""Launch-time benchmark on the Wine bench (prints figures, asserts nothing).

    python3 bench/launch_time.py [--native build/native] [--win32 build/win32] [--runs 15]

Under one Wine session it measures, many times over, the time from starting
a program until the Access stand-in has started (the stand-in stamps its own
start), and until the program itself has ended:
  launcher  zelmora.exe with every prerequisite present;
  baseline  minimal-start.exe, which does nothing but start the stand-in.
The two alternate so drift in the machine's load affects both alike. The
ratio of the medians is the launcher's cost over the least any program can
take; the goal is at most 1.1.

Then, in the same session, start records off against on: zelmora.exe with
real local and network copies of one version and "pat" naming the network
folder, whose "starts" folder is there for every other run and not for the
others. The goal: a start with records costs at most 5 ms more.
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

from bench import Bench, BenchError, _end, _wait_pid  # noqa: E402
from bench_secrets import Secrets  # noqa: E402
from installation import Installation  # noqa: E402
from version_setup import VersionInstallation  # noqa: E402


def time_to_standin(bench, standin, command, timeout=60):
    """Seconds from starting `command` under Wine to the stand-in's start,
    and seconds until the started program itself ended."""
    standin.reset()
    started = time.time()
    proc = subprocess.Popen(["wine"] + command, env=bench.env(), cwd=bench.dir,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if standin.wait_started(timeout) is None:
            raise BenchError("the stand-in was not started by %s" % command[0])
        if not _wait_pid(proc, timeout):
            raise BenchError("%s did not end" % command[0])
        ended = time.time()
    finally:
        _end(proc)
    reached = standin.started_at() - started
    if not standin.stop():
        raise BenchError("the stand-in did not quit")
    return reached, ended - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", default=str(ROOT / "build" / "native"))
    parser.add_argument("--win32", default=str(ROOT / "build" / "win32"))
    parser.add_argument("--runs", type=int, default=15)
    options = parser.parse_args()
    native, win32 = Path(options.native).resolve(), Path(options.win32).resolve()
    secrets = Secrets(win32, native / "zelmora-admin")

    samples = {"launcher": [], "baseline": []}
    totals = {"launcher": [], "baseline": []}
    with Bench(native / "wine-bench", win32, log=print) as bench:
        with Installation(bench, secrets) as inst:
            commands = {
                "launcher": [inst.launcher],
                # The same program and database; the secrets stay out of
                # this argument list.
                "baseline": [bench.TOOLS_WIN + r"\minimal-start.exe",
                             inst.standin_path, inst.local_database],
            }
            for name in commands:  # warm-up, not counted
                time_to_standin(bench, inst.standin, commands[name])
            for run in range(options.runs):
                order = ("launcher", "baseline") if run % 2 == 0 else ("baseline", "launcher")
                for name in order:
                    reached, total = time_to_standin(bench, inst.standin, commands[name])
                    samples[name].append(reached)
                    totals[name].append(total)
        record_samples = {"records off": [], "records on": []}
        record_totals = {"records off": [], "records on": []}
        measure_records(bench, secrets, options.runs, record_samples, record_totals)

    print("\nTime from start to the Access stand-in's start, %d runs each (ms):"
          % options.runs)
    print("%-10s %8s %8s %8s   %s" % ("", "median", "min", "max", "program ended after (median)"))
    for name in ("launcher", "baseline"):
        values = [v * 1000 for v in samples[name]]
        print("%-10s %8.1f %8.1f %8.1f   %.1f" % (
            name, statistics.median(values), min(values), max(values),
            statistics.median(totals[name]) * 1000))
    ratio = statistics.median(samples["launcher"]) / statistics.median(samples["baseline"])
    print("ratio launcher/baseline (medians): %.3f (goal <= 1.1)" % ratio)
    # Other work on the machine only ever adds time; the minimums show what
    # each program costs when nothing else gets in the way.
    print("ratio launcher/baseline (minimums): %.3f"
          % (min(samples["launcher"]) / min(samples["baseline"])))

    print("\nStart records, %d runs each (ms):" % options.runs)
    print("%-12s %8s %8s %8s   %s" % ("", "median", "min", "max",
                                      "program ended after (median)"))
    for name in ("records off", "records on"):
        values = [v * 1000 for v in record_samples[name]]
        print("%-12s %8.1f %8.1f %8.1f   %.1f" % (
            name, statistics.median(values), min(values), max(values),
            statistics.median(record_totals[name]) * 1000))
    for what, figures in (("Access started", record_samples),
                          ("program ended", record_totals)):
        print("records on - off, %s: %+.1f ms (medians), %+.1f ms (minimums)"
              % (what, (statistics.median(figures["records on"])
                        - statistics.median(figures["records off"])) * 1000,
                 (min(figures["records on"]) - min(figures["records off"])) * 1000))
    # Process starts under Wine vary by tens of milliseconds; the time from
    # Access's start to the launcher's end, taken within each run, does not
    # carry that noise and holds the record's whole cost.
    tails = {name: [total - reached for reached, total
                    in zip(record_samples[name], record_totals[name])]
             for name in record_samples}
    print("from Access's start to the program's end (medians): off %.1f ms, on %.1f ms, "
          "difference %+.1f ms" % (statistics.median(tails["records off"]) * 1000,
                                   statistics.median(tails["records on"]) * 1000,
                                   (statistics.median(tails["records on"])
                                    - statistics.median(tails["records off"])) * 1000))
    print("(goal: at most 5 ms more until Access starts; the record is written "
          "after it)")
    print("load average during the run: %.2f %.2f %.2f (on %d cores)"
          % (os.getloadavg() + (os.cpu_count(),)))
    return 0


def measure_records(bench, secrets, runs, samples, totals):
    """Records off and on in alternation; the only difference between the
    two is the network folder's "starts" folder."""
    with VersionInstallation(bench, secrets, local=dict(ver="3"),
                             network=dict(ver="3")) as inst:
        starts = inst.network_dir / "starts"
        command = [inst.launcher]

        def one(name):
            shutil.rmtree(starts, ignore_errors=True)
            if name == "records on":
                starts.mkdir()
            reached, total = time_to_standin(bench, inst.standin, command)
            if name == "records on" and not any(starts.iterdir()):
                raise BenchError("the start wrote no record")
            samples[name].append(reached)
            totals[name].append(total)

        for name in ("records off", "records on"):  # warm-up, not counted
            one(name)
            samples[name].clear()
            totals[name].clear()
        for run in range(runs):
            order = (("records off", "records on") if run % 2 == 0
                     else ("records on", "records off"))
            for name in order:
                one(name)


if __name__ == "__main__":
    sys.exit(main())
