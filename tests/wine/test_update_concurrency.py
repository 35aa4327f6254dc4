"""The update while other programs use the copies: a network copy still being
written, grown or changed by another program; starts of other workstations
reading it; two starts of one workstation at once.

Run one group:  python3 tests/wine/test_update_concurrency.py MasterInUseTests
Settings come from the environment as for test_version_check.py.
"""

import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench import StandIn  # noqa: E402
from test_version_check import (M5, NOTICE_FLAGS, REPORT_ARG,  # noqa: E402
                                VersionTestCase, main, notice_text)
import test_launcher  # noqa: E402
from version_setup import (NETWORK_DB, RunningProgram, digest,  # noqa: E402
                           make_database, wait_until)

setUpModule = test_launcher.setUpModule
tearDownModule = test_launcher.tearDownModule

JET3_PAGE = 2048
STILL_WRITTEN = ("the network copy is open for writing in another program; "
                 "a later start will fetch it once it is complete (error 32)")
CHANGED = ("the network copy changed while it was fetched; a later start "
           "will fetch it once it is complete")


def log(text):
    print(text, file=sys.stderr, flush=True)


class MasterInUseTests(VersionTestCase):
    """A network copy is installed only when no program is writing it and it
    is still the file whose version was read; reading it never holds
    another start's update back."""

    def notice(self):
        date = self.locale.date("2024-03-01")
        return notice_text("1", date, "2", date)

    def assert_refused(self, inst, result, old, reasons):
        """The old copy kept and launched, "New" unset, and one of `reasons`
        on the report's "Error = " line."""
        report = self.expected_report(inst, 1, 2, False)
        error_line = report.index("Error = ")

        def check_report(text):
            lines = text.split("\r\n")
            self.assertEqual(len(lines), len(report), self.redact(text))
            self.assertIn(lines[error_line], ["Error = " + r for r in reasons])
            lines[error_line] = "Error = "
            self.assertEqual(lines, report)

        self.assert_boxes(result, [(self.notice(), NOTICE_FLAGS), (check_report, 0)])
        self.assert_local_copy(inst, old, "old one")
        self.assert_new_flag(inst, False)
        self.assert_launch_of_local_copy(inst, result)

    def assert_updated(self, inst, result, new):
        report = self.expected_report(inst, 1, 2, True)
        self.assert_boxes(result, [(self.notice(), NOTICE_FLAGS),
                                   (lambda text: self.assert_report(text, report), 0)])
        self.assert_local_copy(inst, new, "network copy")
        self.assert_new_flag(inst, True)
        self.assert_launch_of_local_copy(inst, result)

    def next_start_updates(self, inst):
        inst.standin.stop()
        inst.standin.reset()
        result = self.run_launcher(inst, REPORT_ARG)
        self.assert_updated(inst, result, digest(inst.network_host))

    # (case, access and sharing of the other program, whether the start
    #  installs the network copy). A program writing the master leaves it
    # incomplete with its version already readable, as a copy in progress
    # does.
    HOLDERS = (
        ("a copy program writing it, sharing reading and writing",
         "write", "readwrite", False),
        ("a program writing it, sharing reading only", "write", "read", False),
        ("another start reading its version", "read", "readwrite", True),
        ("another start fetching it", "read", "read", True),
    )

    def test_master_used_by_another_program(self):
        for name, access, share, installs in self.HOLDERS:
            with self.subTest(name):
                with self.install(local=dict(ver="1"),
                                  network=dict(ver="2", filler_mb=1)) as inst:
                    old, complete = digest(inst.local_host), inst.network_host.read_bytes()
                    if not installs:
                        pages = len(complete) // JET3_PAGE
                        inst.network_host.write_bytes(complete[:pages // 2 * JET3_PAGE])
                    holder = self.bench.hold_file_as(NETWORK_DB, access, share)
                    try:
                        result = self.run_launcher(inst, REPORT_ARG)
                        if installs:
                            # A start of another workstation reads the
                            # version beside it, too.
                            self.assert_updated(inst, result, digest(inst.network_host))
                            self.assert_reader_sees_version_2(inst)
                            continue
                        self.assert_refused(inst, result, old, (STILL_WRITTEN,))
                    finally:
                        holder.release()
                    # The copy program finishes; the next start fetches it.
                    inst.network_host.write_bytes(complete)
                    self.next_start_updates(inst)

    def assert_reader_sees_version_2(self, inst):
        with Workstation(self.bench, inst, r"C:\ZelmoraReader", inst.network_host) as other:
            run = other.start(REPORT_ARG)
            try:
                run.wait(60)
                wait_until(lambda: run.dialogs(), 5)
                texts = [d["text"] for d in run.dialogs()]
            finally:
                run.close()
            self.assert_reader_report(inst, other, texts)

    def assert_reader_report(self, inst, other, texts):
        report = self.expected_report(inst, 2, 2, False)
        report[0] = "Local Path=" + other.local_win
        self.assertEqual(len(texts), 1, "boxes of the reading start: %r" % texts)
        self.assert_report(texts[0], report)

    def test_master_changed_after_its_version_was_read(self):
        with self.install(local=dict(ver="1"), network=dict(ver="2")) as inst:
            old = digest(inst.local_host)

            def grow_while_notice_shows(record):
                if record["text"] == self.notice():
                    with open(inst.network_host, "ab") as master:
                        master.write(bytes(JET3_PAGE))

            result = self.bench.run_windows(inst.launcher, args=REPORT_ARG,
                                            on_dialog=grow_while_notice_shows,
                                            list_processes=True)
            self.assert_refused(inst, result, old, (CHANGED,))
            self.next_start_updates(inst)

    def test_master_grown_during_the_copy(self):
        with self.install(local=dict(ver="1"), network=dict(ver="2", filler_mb=8)) as inst:
            old = digest(inst.local_host)
            growers = []

            def start_growing(record):
                if record["text"] == self.notice():
                    growers.append(self.bench.grow_file(NETWORK_DB, JET3_PAGE, 5))

            try:
                result = self.bench.run_windows(inst.launcher, args=REPORT_ARG,
                                                on_dialog=start_growing,
                                                list_processes=True)
            finally:
                said = [grower.release() for grower in growers]
            log("master grown during the copy: %s" % said)
            self.assertEqual(len(said), 1, "the growing program did not start")
            self.assert_refused(inst, result, old, (STILL_WRITTEN, CHANGED))
            self.next_start_updates(inst)

    def test_starts_reading_the_master_while_one_updates(self):
        readers = 3
        with self.install(local=dict(ver="1", filler_mb=40),
                          network=dict(ver="2", filler_mb=40)) as inst:
            new = digest(inst.network_host)
            stations = [Workstation(self.bench, inst, r"C:\ZelmoraReader%d" % n,
                                    inst.network_host) for n in range(readers)]
            runs = []
            try:
                for station in stations:
                    station.__enter__()
                # The other workstations start again and again for as long
                # as the update runs; the updating start's answerer answers
                # every box.
                updater = RunningProgram(self.bench, inst.launcher, REPORT_ARG)
                runs.append(updater)
                while True:
                    batch = [station.start(REPORT_ARG, answer=False) for station in stations]
                    runs += batch
                    for run in batch:
                        run.wait(60)
                    for station in stations:
                        # The launcher ends as soon as it has started Access:
                        # a stand-in not started yet would miss the stop and
                        # hold the local copy through the next start.
                        station.standin.wait_started(30)
                        station.standin.stop()
                        station.standin.reset()
                    if updater.proc.poll() is not None:
                        break
                updater.wait(120)
                self.assertIsNotNone(inst.standin.wait_started(30),
                                     "the updating start did not launch Access")
                boxes = [(d["process"], d["text"]) for d in updater.dialogs()]
            finally:
                for run in runs:
                    run.close()
                for station in stations:
                    station.__exit__(None, None, None)
            by_folder = {}
            for process, text in boxes:
                by_folder.setdefault(process.rsplit("\\", 1)[0].lower(), []).append(text)
            updating = by_folder.get(inst.install.lower(), [])
            self.assertEqual(len(updating), 2, "boxes of the updating start: %r" % updating)
            self.assertEqual(updating[0], self.notice())
            self.assert_report(updating[1], self.expected_report(inst, 1, 2, True))
            self.assert_local_copy(inst, new, "network copy")
            self.assert_new_flag(inst, True)
            for station in stations:
                texts = by_folder.get(station.folder.lower(), [])
                log("%s: %d starts" % (station.folder, len(texts)))
                self.assertTrue(texts, "no report from %s" % station.folder)
                for text in texts:
                    self.assert_reader_report(inst, station, [text])


class Workstation:
    """Another workstation: its own launcher folder with a local copy equal
    to `copy_host`, the same network copy and settings, and its own Access
    stand-in state (the stand-in program is shared)."""

    def __init__(self, bench, inst, folder, copy_host):
        self.bench, self.inst, self.folder = bench, inst, folder
        self.copy_host = copy_host
        self.local_win = folder + r"\zelmora.mde"
        self.state_win = folder + r"\access-state"
        # The stand-in writes its evidence into the state folder.
        self.standin = StandIn(bench, self.state_win + r"\MSACCESS.EXE")

    def __enter__(self):
        host = self.bench.host_path(self.folder)
        shutil.rmtree(host, ignore_errors=True)
        (host / "access-state").mkdir(parents=True)
        shutil.copyfile(self.bench.win32_dir / "zelmora.exe", host / "zelmora.exe")
        shutil.copyfile(self.copy_host, host / "zelmora.mde")
        return self

    def start(self, args=(), answer=True):
        return RunningProgram(self.bench, self.folder + r"\zelmora.exe", args,
                              answer=answer,
                              env_extra={"ZELMORA_STANDIN_STATE": self.state_win})

    def __exit__(self, *exc):
        self.standin.stop()
        shutil.rmtree(self.bench.host_path(self.folder), ignore_errors=True)
        return False


class TwoStartsTests(VersionTestCase):
    """Staff double-click: two starts 50 ms apart while an update is due."""

    COPY_MB = 60
    ROUNDS = 2

    def test_two_starts_50_ms_apart(self):
        with self.install(local=dict(ver="1", filler_mb=self.COPY_MB),
                          network=dict(ver="2", filler_mb=self.COPY_MB)) as inst:
            pristine = inst.local_host.with_name("pristine-old.mde")
            shutil.copyfile(inst.local_host, pristine)
            self.addCleanup(pristine.unlink, True)
            new = digest(inst.network_host)
            date = self.locale.date("2024-03-01")
            notice = notice_text("1", date, "2", date)
            for round_ in range(1, self.ROUNDS + 1):
                with self.subTest(round=round_):
                    inst.standin.stop()
                    inst.standin.reset()
                    shutil.copyfile(pristine, inst.local_host)
                    first = RunningProgram(self.bench, inst.launcher)
                    second = None
                    try:
                        time.sleep(0.05)
                        second = RunningProgram(self.bench, inst.launcher, answer=False)
                        first.wait(120)
                        second.wait(120)
                        self.assertIsNotNone(inst.standin.wait_started(30),
                                             "Access was not started")
                        texts = sorted(d["text"] for d in first.dialogs())
                        processes = self.bench.processes()
                    finally:
                        first.close()
                        if second is not None:
                            second.close()
                    self.assertEqual(texts, sorted([notice, M5]),
                                     "message boxes of the two starts")
                    self.assert_local_copy(inst, new, "network copy")
                    self.assert_new_flag(inst, True)
                    self.assertEqual(inst.standin.open_result(), "held " + inst.local_database,
                                     "Access does not hold the local copy")
                    self.assertEqual(processes.count("msaccess.exe"), 1,
                                     "Access processes: %r" % processes)
                    self.assertNotIn("zelmora.exe", processes)


if __name__ == "__main__":
    main()
