"""The update of a large local copy, cut short by killing the launcher.

    python3 tests/wine/test_update_kill.py [UpdateKillTests]

The launcher is killed by its process id (SIGKILL to its own host process,
no chance to clean up) at moments drawn at random across the update: one
moment in each of several equal slices of the time from the appearance of
the new file "zelmora.mde_" to its replacing the local copy, and one between
then and the start of Access, timed first on undisturbed updates. After
each kill the local copy must be the old or the new copy, whole (byte for
byte, its version readable by the engine and by mdbtools); and the next
start must bring the new copy in and launch Access on it. ZELMORA_KILL_DRAW repeats a run's moments; the draw number is printed.

Settings come from the environment as for test_version_check.py.
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from test_version_check import VersionTestCase, main  # noqa: E402
import test_launcher  # noqa: E402
from version_setup import RunningProgram, digest, make_database, wait_until  # noqa: E402

setUpModule = test_launcher.setUpModule
tearDownModule = test_launcher.tearDownModule

COPY_MB = 150
RUNS = 6
OLD_VER, NEW_VER = "1", "2"


def log(text):
    print(text, file=sys.stderr, flush=True)


def version_by_mdbtools(path):
    """"ver" of the first msysver record as mdbtools reads it, or None when
    mdbtools is not installed (it is an independent reader, not the
    launcher's engine)."""
    tool = shutil.which("mdb-export")
    if tool is None:
        return None
    proc = subprocess.run([tool, str(path), "msysver"], capture_output=True, timeout=120,
                          env=dict(os.environ, MDB_JET3_CHARSET="CP1256"),
                          stdin=subprocess.DEVNULL)
    lines = proc.stdout.decode("utf-8", errors="replace").splitlines()
    if proc.returncode != 0 or len(lines) < 2:
        return "unreadable"
    return lines[1].split(",")[0].strip('"')


def version_by_engine(path):
    """"ver" as the launcher's engine reads it (zelmora-admin version), or
    None when this zelmora-admin has no such command."""
    proc = subprocess.run([str(test_launcher.ADMIN), "version", str(path)],
                          capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    if proc.returncode == 2:
        return None
    for line in proc.stdout.decode("utf-8", errors="replace").splitlines():
        if line.startswith("ver="):
            return line[len("ver="):].strip('"')
    return "unreadable"


class UpdateKillTests(VersionTestCase):

    def test_killed_update_keeps_a_whole_local_copy(self):
        draw = int(os.environ.get("ZELMORA_KILL_DRAW", time.time_ns() % 1000003))
        log("kill test: draw %d, %d MB copies, %d runs" % (draw, COPY_MB, RUNS))
        rng = random.Random(draw)
        with self.install(local=dict(ver=OLD_VER, filler_mb=COPY_MB),
                          network=dict(ver=NEW_VER, filler_mb=COPY_MB)) as inst:
            pristine = inst.local_host.with_name("pristine-old.mde")
            shutil.copyfile(inst.local_host, pristine)
            self.addCleanup(pristine.unlink, True)
            old, new = digest(pristine), digest(inst.network_host)
            self.assertNotEqual(old, new)

            # The machine's load varies; the median of a few undisturbed
            # updates places the moments better than one.
            spans = [self.measure_update(inst, pristine, new) for _ in range(3)]
            replaced = statistics.median(span[0] for span in spans)
            launched = statistics.median(span[1] for span in spans)
            log("kill test: undisturbed updates, new file to replacement / to Access "
                "start: %s s" % ", ".join("%.3f / %.3f" % span for span in spans))
            # One moment in each slice of the update itself, from a little
            # before the new file appears to just after the replacement, and
            # one between the replacement and a little after Access started.
            lead, tail = 0.02, 0.03
            slices = RUNS - 1
            width = (replaced + lead + tail) / slices
            moments = [rng.uniform(i * width, (i + 1) * width) - lead for i in range(slices)]
            moments.append(rng.uniform(replaced, launched + tail))
            rng.shuffle(moments)

            outcomes = []
            for run, moment in enumerate(moments, 1):
                with self.subTest(run=run, moment="%+.3f s" % moment):
                    outcomes.append(self.kill_and_restart(inst, pristine, old, new, moment))
            for line in outcomes:
                log("kill test: " + line)

    def restore_old_copy(self, inst, pristine):
        inst.standin.stop()
        inst.standin.reset()
        inst.leftover_host.unlink(missing_ok=True)
        shutil.copyfile(pristine, inst.local_host)

    def measure_update(self, inst, pristine, new):
        """Seconds from the new file's appearance to the replacement, and to
        the start of Access."""
        self.restore_old_copy(inst, pristine)
        run = RunningProgram(self.bench, inst.launcher)
        try:
            self.assertTrue(wait_until(inst.leftover_host.exists, 60),
                            "the update did not begin")
            began = time.monotonic()
            self.assertTrue(wait_until(lambda: not inst.leftover_host.exists(), 60),
                            "the update did not end")
            replaced = time.monotonic() - began
            self.assertIsNotNone(inst.standin.wait_started(60),
                                 "Access was not started after the update")
            launched = time.monotonic() - began
            run.wait(60)
            boxes = [(d["title"], d["text"]) for d in run.dialogs()]
        finally:
            run.close()
        self.assertEqual(len(boxes), 1, "only the notice was expected: %r" % boxes)
        self.assert_local_copy(inst, new, "network copy")
        return replaced, launched

    def kill_and_restart(self, inst, pristine, old, new, moment):
        self.restore_old_copy(inst, pristine)
        run = RunningProgram(self.bench, inst.launcher)
        try:
            self.assertTrue(wait_until(inst.leftover_host.exists, 60),
                            "the update did not begin")
            began = time.monotonic()
            if moment > 0:
                time.sleep(moment)
            killed = run.kill()
            at = time.monotonic() - began
        finally:
            run.close()
        self.assertNotIn("zelmora.exe", self.bench.processes(),
                         "the launcher survived the kill")
        partial = inst.leftover_host.stat().st_size if inst.leftover_host.exists() else None
        local = digest(inst.local_host)
        state = {old: "old", new: "new"}.get(local, "neither")
        self.assertNotEqual(state, "neither",
                            "after a kill %.3f s into the update the local copy is %s"
                            % (at, "missing" if local is None else "damaged"))
        expected_ver = OLD_VER if state == "old" else NEW_VER
        for reader, read in (("the engine", version_by_engine),
                             ("mdbtools", version_by_mdbtools)):
            found = read(inst.local_host)
            if found is not None:
                self.assertEqual(found, expected_ver,
                                 "the version %s reads in the local copy" % reader)
        launched = inst.standin.wait_started(0.5) is not None

        # The next start, undisturbed: Access must open the new copy.
        inst.standin.stop()
        inst.standin.reset()
        result = self.run_launcher(inst, press="OK,No")
        self.assert_launch_of_local_copy(inst, result)
        self.assert_local_copy(inst, new, "network copy")
        return ("killed %s at %.3f s: local copy %s, zelmora.mde_ %s, Access %s; "
                "next start launched on the new copy"
                % ("while running" if killed else "after its end", at, state,
                   "absent" if partial is None else "%d bytes" % partial,
                   "started" if launched else "not started"))


if __name__ == "__main__":
    main()
