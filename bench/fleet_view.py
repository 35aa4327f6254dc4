#!/usr/bin/env python3
"""Benchmark (not a test): `zelmora-admin fleet` of the release preset reading
and showing COUNT start records (2,000 by default), as the text view and as
JSON, against the least any reader must do: `cat` of the same files.

    python3 bench/fleet_view.py [--native build/native] [--release build/release]
        [--count 2000] [--runs 15]

The records are written in the documented form (startrecord/start_record.h):
ASCII and Arabic computer and user names, every outcome, a few behind or
stale, with a handful of files that are no record beside them. The network
folder holds a master written by jetwrite. Each program runs RUNS times in
alternation with the others; medians of the wall time and of the processor
time are printed, and the goal is under a second.
"""

import argparse
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]

OUTCOMES = ("started", "updated", "request", "m1", "m2", "m3", "m4", "m5", "closed",
            "failed")


def timed(command, stdout):
    """Wall time and processor time (user + system) of one run, seconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.perf_counter()
    with open(stdout, "wb") as out:
        subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=out,
                       stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def record_text(n, rng):
    arabic = n % 5 == 0
    computer = ("حاسوب-%04d" % n) if arabic else ("WS-%04d" % n)
    user = "أحمد" if arabic else "staff%02d" % (n % 37)
    outcome = OUTCOMES[rng.randrange(len(OUTCOMES))] if n % 7 == 0 else "started"
    day = 13 - (n % 11)  # some not started for more than a week
    local = "" if outcome in ("m1", "m2", "m5", "closed", "failed") else str(3 + (n % 3 != 0))
    lines = [
        "zelmora start record 1",
        "computer=" + computer,
        "user=" + user,
        "time=2026-12-%02d 08:%02d:%02d +03:00" % (day, n % 60, (n * 7) % 60),
        "launcher=1.0.0",
        "local_before=" + local,
        "local_after=" + local,
        "network=" + ("" if not local else "4"),
        "outcome=" + outcome,
        "error=" + ("N:\\zelmora-net\\zelmora.mde: the network path was not found"
                    if outcome == "m3" else ""),
        "brn=فرع %d" % (n % 12),
        "took_ms=%d" % rng.randrange(40, 900),
    ]
    return computer, user, ("\r\n".join(lines) + "\r\n").encode("utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", default=str(ROOT / "build" / "native"))
    parser.add_argument("--release", default=str(ROOT / "build" / "release"))
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=15)
    options = parser.parse_args()
    admin = Path(options.release).resolve() / "zelmora-admin"
    jetwrite = Path(options.native).resolve() / "jetwrite"
    for program, preset in ((admin, "release"), (jetwrite, "native")):
        if not program.exists():
            sys.exit("%s is missing: build the %s preset first" % (program, preset))

    rng = random.Random(17)
    with tempfile.TemporaryDirectory(prefix="fleet-bench-") as work:
        folder = Path(work) / "zelmora-net"
        starts = folder / "starts"
        starts.mkdir(parents=True)
        csv = Path(work) / "msysver.csv"
        csv.write_text('ver:text,ver_date:datetime\n"4",2026-12-01\n', encoding="utf-8")
        subprocess.run([str(jetwrite), str(folder / "zelmora.mde"), "--format", "3",
                        "msysver=%s" % csv], check=True, stdin=subprocess.DEVNULL,
                       capture_output=True)
        for n in range(options.count):
            computer, user, text = record_text(n, rng)
            (starts / ("%s@%s.txt" % (computer, user))).write_bytes(text)
        for n in range(5):
            (starts / ("notes-%d.txt" % n)).write_bytes(b"not a record\r\n" * n)
        files = sorted(str(p) for p in starts.iterdir())
        out = Path(work) / "out"

        commands = {
            "fleet": [str(admin), "fleet", str(folder)],
            "fleet --json": [str(admin), "fleet", str(folder), "--json"],
            "cat": ["cat"] + files,
        }
        # The view must show every record, or the figure means nothing.
        timed(commands["fleet"], out)
        first = out.read_text(encoding="utf-8").splitlines()[0]
        if not first.startswith("%d workstations:" % options.count):
            sys.exit("fleet did not show %d workstations: %s" % (options.count, first))
        walls = {name: [] for name in commands}
        cpus = {name: [] for name in commands}
        for name in commands:  # warm-up, not counted
            timed(commands[name], out)
        for run in range(options.runs):
            names = list(commands)
            rng.shuffle(names)
            for name in names:
                wall, cpu = timed(commands[name], out)
                walls[name].append(wall)
                cpus[name].append(cpu)

    print("%d records (and 5 files that are none), %d runs each, release build:"
          % (options.count, options.runs))
    print("  %s" % first)
    print("%-14s %12s %12s %12s" % ("", "wall median", "wall min", "cpu median"))
    for name in commands:
        print("%-14s %10.1f ms %10.1f ms %10.1f ms" % (
            name, statistics.median(walls[name]) * 1000, min(walls[name]) * 1000,
            statistics.median(cpus[name]) * 1000))
    base = statistics.median(walls["cat"])
    for name in ("fleet", "fleet --json"):
        print("%s / cat (wall medians): %.2f; goal: under 1000 ms, %s"
              % (name, statistics.median(walls[name]) / base,
                 "met" if max(walls[name]) < 1.0 else "NOT met (slowest run %.0f ms)"
                 % (max(walls[name]) * 1000)))
    print("load average during the run: %.2f %.2f %.2f (on %d cores)"
          % (os.getloadavg() + (os.cpu_count(),)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
