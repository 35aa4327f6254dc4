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

Beside the times, the processor time of each run: the program's own, and
the wineserver's while it ran. Times carry the machine's other load;
processor time is the work done.

With --against OTHER_WIN32, the same installation also starts the
zelmora.exe of another build (say, one from before a change), records off,
in alternation with this one: what the change costs a start.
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

from bench import Bench, BenchError, _end  # noqa: E402
from bench_secrets import Secrets  # noqa: E402
from installation import Installation  # noqa: E402
from version_setup import VersionInstallation  # noqa: E402


def server_cpu_seconds(bench):
    """CPU time the bench's wineserver has used so far (nanosecond
    accounting, unlike /proc's ticks)."""
    with open("/proc/%d/schedstat" % bench.server_pid()) as stat:
        return int(stat.read().split()[0]) / 1e9


def wait_with_usage(proc, seconds):
    """Waits for `proc` to end and hands back its resource usage, or None
    when it did not end in time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return usage
        time.sleep(0.001)
    return None


def time_to_standin(bench, standin, command, timeout=60):
    """Seconds from starting `command` under Wine to the stand-in's start,
    seconds until the started program itself ended, and CPU seconds: the
    program's own, and the wineserver's while the program ran (which also
    serves the stand-in's start). CPU time is the work done, without the
    waits for the machine's other load that the times carry."""
    standin.reset()
    server_before = server_cpu_seconds(bench)
    started = time.time()
    proc = subprocess.Popen(["wine"] + command, env=bench.env(), cwd=bench.dir,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if standin.wait_started(timeout) is None:
            raise BenchError("the stand-in was not started by %s" % command[0])
        usage = wait_with_usage(proc, timeout)
        if usage is None:
            raise BenchError("%s did not end" % command[0])
        ended = time.time()
        own_cpu = usage.ru_utime + usage.ru_stime
        server = server_cpu_seconds(bench) - server_before
    finally:
        _end(proc)
    reached = standin.started_at() - started
    if not standin.stop():
        raise BenchError("the stand-in did not quit")
    return reached, ended - started, own_cpu, server


class Runs:
    """The figures of one program's runs, in seconds."""

    def __init__(self):
        self.reached, self.total, self.cpu, self.server = [], [], [], []

    def add(self, figures):
        for series, value in zip((self.reached, self.total, self.cpu, self.server),
                                 figures):
            series.append(value)

    def clear(self):
        self.__init__()


def ms(value):
    return value * 1000


def print_table(title, runs, names, labels=None):
    """Times to the stand-in's start and the program's end, and the CPU
    used (medians, and the least of the program's own)."""
    print("\n" + title)
    print("%-12s %8s %8s %8s   %7s   %8s %8s %8s" % (
        "", "median", "min", "max", "ended", "own CPU", "min", "server"))
    for name in names:
        r = runs[name]
        print("%-12s %8.1f %8.1f %8.1f   %7.1f   %8.1f %8.1f %8.1f" % (
            (labels or {}).get(name, name), ms(statistics.median(r.reached)),
            ms(min(r.reached)), ms(max(r.reached)), ms(statistics.median(r.total)),
            ms(statistics.median(r.cpu)), ms(min(r.cpu)),
            ms(statistics.median(r.server))))


def print_difference(what, runs, first, second):
    a, b = runs[first], runs[second]
    print("%s: Access started %+.1f ms (medians), %+.1f ms (minimums); "
          "own CPU %+.1f ms (medians), %+.1f ms (minimums); server CPU %+.1f ms "
          "(medians)"
          % (what, ms(statistics.median(a.reached) - statistics.median(b.reached)),
             ms(min(a.reached) - min(b.reached)),
             ms(statistics.median(a.cpu) - statistics.median(b.cpu)),
             ms(min(a.cpu) - min(b.cpu)),
             ms(statistics.median(a.server) - statistics.median(b.server))))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", default=str(ROOT / "build" / "native"))
    parser.add_argument("--win32", default=str(ROOT / "build" / "win32"))
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--against", metavar="OTHER_WIN32",
                        help="a win32 build folder whose launcher is compared with "
                             "this one, records off")
    options = parser.parse_args()
    native, win32 = Path(options.native).resolve(), Path(options.win32).resolve()
    against = Path(options.against).resolve() if options.against else None
    secrets = Secrets(win32, native / "zelmora-admin")

    runs = {name: Runs() for name in ("launcher", "baseline", "records off",
                                      "records on", "other build")}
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
                    runs[name].add(time_to_standin(bench, inst.standin, commands[name]))
        measure_records(bench, secrets, options.runs, runs, against)

    print_table("Time from start to the Access stand-in's start, and until the "
                "program ended, %d runs each (ms):" % options.runs, runs,
                ("launcher", "baseline"))
    launcher, baseline = runs["launcher"], runs["baseline"]
    print("ratio launcher/baseline (medians): %.3f (goal <= 1.1)"
          % (statistics.median(launcher.reached) / statistics.median(baseline.reached)))
    # Other work on the machine only ever adds time; the minimums show what
    # each program costs when nothing else gets in the way.
    print("ratio launcher/baseline (minimums): %.3f"
          % (min(launcher.reached) / min(baseline.reached)))

    print_table("Start records, %d runs each (ms):" % options.runs, runs,
                ("records off", "records on"))
    print_difference("records on - off", runs, "records on", "records off")
    # Process starts under Wine vary by tens of milliseconds; the time from
    # Access's start to the launcher's end, taken within each run, does not
    # carry that noise and holds the record's whole cost.
    tails = {name: [total - reached for reached, total
                    in zip(runs[name].reached, runs[name].total)]
             for name in ("records off", "records on")}
    print("from Access's start to the program's end (medians): off %.1f ms, on %.1f ms, "
          "difference %+.1f ms" % (ms(statistics.median(tails["records off"])),
                                   ms(statistics.median(tails["records on"])),
                                   ms(statistics.median(tails["records on"])
                                      - statistics.median(tails["records off"]))))
    print("(goal: at most 5 ms more until Access starts; the record is written "
          "after it)")
    if against:
        print_table("This launcher against %s, records off, %d runs each (ms):"
                    % (against, options.runs), runs, ("records off", "other build"),
                    {"records off": "this build"})
        print_difference("this - other", runs, "records off", "other build")
    print("load average during the run: %.2f %.2f %.2f (on %d cores)"
          % (os.getloadavg() + (os.cpu_count(),)))
    return 0


def measure_records(bench, secrets, count, runs, against=None):
    """Records off and on in alternation; the only difference between the
    two is the network folder's "starts" folder. With `against`, that
    build's launcher joins in, records off, from the same folder."""
    with VersionInstallation(bench, secrets, local=dict(ver="3"),
                             network=dict(ver="3")) as inst:
        starts = inst.network_dir / "starts"
        commands = {"records off": [inst.launcher], "records on": [inst.launcher]}
        if against:
            # Beside the launcher, so that both find the same local copy.
            other = inst.launcher[:-len(".exe")] + "-other.exe"
            shutil.copyfile(against / "zelmora.exe", bench.host_path(other))
            commands["other build"] = [other]

        def one(name):
            shutil.rmtree(starts, ignore_errors=True)
            if name == "records on":
                starts.mkdir()
            figures = time_to_standin(bench, inst.standin, commands[name])
            if name == "records on" and not any(starts.iterdir()):
                raise BenchError("the start wrote no record")
            runs[name].add(figures)

        names = list(commands)
        for name in names:  # warm-up, not counted
            one(name)
            runs[name].clear()
        for run in range(count):
            # Each program goes first as often as last.
            order = names if run % 2 == 0 else names[::-1]
            for name in order:
                one(name)


if __name__ == "__main__":
    sys.exit(main())
