"""A file server that went away (lying_share.py told to hang: every call
waits 30 s, then fails, as a Windows client waits for the network's
time-out), or one that answers every call after a lag: a start spends at
most 5 s in all on the share, outside a copy that still receives data, and
goes on with what the workstation has.

Run one group:  python3 tests/wine/test_silent_share.py SilentShareTests
Settings come from the environment as for test_version_check.py.
"""

import json
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from test_launcher import M3, main  # noqa: E402
from test_lying_share import LIE_AT, MB, SHARE_FOLDER, ShareTestCase  # noqa: E402
from test_version_check import NOTICE_FLAGS, REPORT_ARG  # noqa: E402
import test_launcher  # noqa: E402
from version_setup import digest  # noqa: E402

setUpModule = test_launcher.setUpModule
tearDownModule = test_launcher.tearDownModule

# Far beyond the bound: a start that waited for the share would show it.
HANG_S = 30
# Where the launcher cannot end before the hang does (below), a hang that
# still lies beyond the bound and the slack, and keeps the group short.
SHORT_HANG_S = 12
# A copy counts as receiving data until it has stood still this long.
COPY_QUIET_S = 20
# The same beyond a copy that stands still: its quiet while, the bound and
# a little.
COPY_HANG_S = COPY_QUIET_S + SHORT_HANG_S
# A command that waits says so after 5 s; by then it has.
WORD_DUE_S = 9
# What a start may take beyond one with the share at hand.
SLACK_S = 6
SILENT = ("the network folder took longer than the 5 seconds a start gives "
          "it (the file server or the network is down or too slow); this "
          "start went on without it")


class BoundTestCase(ShareTestCase):
    """Starts timed against one with the share at hand; the share lets go
    of its lie once the start is done with it."""

    def start(self, inst, on_dialog=None, release_at_dialog=False,
              release_at_end=False):
        """One start with the report. Once Access has started (or at the
        first box, with `release_at_dialog`; or once the launcher has
        ended, with `release_at_end`) the share is told to answer again;
        the calls that hung until then are kept in `self.hangs`. Returns
        the run and the seconds from the launch to Access's start (or to
        that box)."""
        inst.standin.stop()
        inst.standin.reset()
        self.hangs = []
        shown = []
        done = threading.Event()

        released = []

        def release():
            if not released:
                released.append(True)
                self.hangs = self.share.hung()
                self.lags = self.share.lagged()
                self.share.tell()

        def watch():
            while not done.is_set():
                if not release_at_end and inst.standin.open_result() is not None:
                    release()
                    return
                time.sleep(0.05)

        def dialog(record):
            if not shown:
                shown.append(time.time())
                if release_at_dialog:
                    release()
            if on_dialog:
                on_dialog(record)

        watcher = threading.Thread(target=watch)
        began = time.time()
        watcher.start()
        try:
            result = self.bench.run_windows(inst.launcher, args=REPORT_ARG, timeout=120,
                                            on_dialog=dialog, list_processes=True)
        finally:
            done.set()
            watcher.join()
            if not released:
                release()
        if release_at_dialog:
            return result, shown[0] - began
        line = inst.standin.wait_started(5)
        self.assertIsNotNone(line, "the Access stand-in was not started")
        return result, inst.standin.started_at() - began

    def assert_hung(self):
        self.assertTrue(self.hangs, "the share did not hang")

    def healthy_start(self, inst):
        """A start with the share at hand, nothing to update: the measure."""
        result, seconds = self.start(inst)
        report = self.expected_report(inst, 1, 1, False, net_path=inst.network_database)
        self.assert_boxes(result, [(lambda text: self.assert_report(text, report), 0)])
        return seconds

    def release_hang(self):
        if self.share.hung():
            self.hangs = self.share.hung()
        self.share.tell()


class SilentShareTests(BoundTestCase):
    """Each scenario checks that the share really hung, and lets it answer
    again once the start is done with it, so that nothing waits 30 s."""

    def test_every_call_hangs(self):
        with self.install_here() as inst:
            self.publish("1")
            (self.server_folder / "starts").mkdir()
            healthy = self.healthy_start(inst)
            old = digest(inst.local_host)
            self.share.hang(HANG_S)
            result, seconds = self.start(inst)
            self.assert_hung()
            self.assertLessEqual(seconds, healthy + SLACK_S,
                                 "Access started %.1f s after the launch, %.1f s with "
                                 "the share at hand" % (seconds, healthy))
            report = self.expected_report(inst, 1, 0, False, error=SILENT,
                                          net_path=inst.network_database)
            self.assert_boxes(result, [(lambda text: self.assert_report(text, report), 0)])
            self.assert_local_copy(inst, old, "old one")
            self.assert_new_flag(inst, False)
            self.assert_launch_of_local_copy(inst, result)
            # The server is back: the next start updates as today, and its
            # record counts the start that could not reach the share.
            published = self.publish("2")
            self.assert_next_start_installs(inst, published)
            fleet = self.native_admin("fleet", str(self.server_folder), "--json")
            self.assertEqual(fleet.status, 0, fleet)
            [station] = json.loads(fleet.out)["workstations"]
            self.assertEqual(station["outcome"], "updated")
            self.assertEqual(station["offline_starts"], 1)
            self.assertIsNotNone(station["offline_last"])

    def test_status_gives_up_within_the_bound(self):
        with self.install_here() as inst:
            self.publish("1")
            began = time.monotonic()
            self.assertTrue(self.status(inst)["answered"])
            healthy = time.monotonic() - began
            self.hangs = []
            self.share.hang(HANG_S)
            # Released well before the hang would end: a status that waited
            # for the share would see it answer (with a failure) by then.
            timer = threading.Timer(healthy + SLACK_S, self.release_hang)
            timer.start()
            try:
                seen = self.status(inst)
            finally:
                timer.cancel()
                self.release_hang()
            self.assert_hung()
            self.assertFalse(seen["answered"])
            self.assertFalse(seen["readable"])

    def test_an_administrators_command_says_what_it_waits_for(self):
        with self.install_here():
            self.publish("1")
            (self.server_folder / "starts").mkdir()
            self.hangs = []
            self.share.hang(HANG_S)
            # Let go once the word is due, so that each later call of the
            # command does not hang too.
            timer = threading.Timer(WORD_DUE_S, self.release_hang)
            timer.start()
            try:
                run = self.admin(self.admin_exe, "fleet", SHARE_FOLDER)
            finally:
                timer.cancel()
                self.release_hang()
            self.assert_hung()
            self.assertIn("zelmora-admin: fleet: waiting for L:\\zelmora-net", run.err)
            self.assertIn("to answer (5 seconds so far", run.err)

    def test_without_a_local_copy_m3_within_the_bound(self):
        with self.install_here() as inst:
            self.publish("1")
            healthy = self.healthy_start(inst)
            inst.local_host.unlink()
            self.share.hang(HANG_S)
            result, seconds = self.start(inst, release_at_dialog=True)
            self.assert_hung()
            self.assertLessEqual(seconds, healthy + SLACK_S)
            boxes = [text for _, text, _, _ in result.message_boxes()]
            self.assertEqual(len(boxes), 2, self.describe_boxes(result))
            self.assertIn("Error = " + SILENT, boxes[0].split("\r\n"))
            self.assertEqual(boxes[1], M3)
            self.assert_access_not_started(result)

    def test_the_server_dies_during_the_version_read(self):
        # The closure answered; the network copy's first read does not.
        with self.install_here() as inst:
            self.publish("1")
            healthy = self.healthy_start(inst)
            old = digest(inst.local_host)
            published = self.publish("2")
            self.share.hang_from_read(SHORT_HANG_S, "zelmora.mde", 0)
            result, seconds = self.start(inst, release_at_end=True)
            self.assert_hung()
            self.assertTrue(all(line.endswith("zelmora.mde") for line in self.hangs),
                            self.hangs)
            self.assertLessEqual(seconds, healthy + SLACK_S)
            report = self.expected_report(inst, 1, 0, False, error=SILENT,
                                          net_path=inst.network_database)
            self.assert_boxes(result, [(lambda text: self.assert_report(text, report), 0)])
            self.assert_local_copy(inst, old, "old one")
            self.assert_new_flag(inst, False)
            self.assert_launch_of_local_copy(inst, result)
            self.assert_next_start_installs(inst, published)

    def test_the_server_dies_in_the_middle_of_an_update(self):
        # (case, hang from the launch, hang once the notice shows). In the
        # middle of the copy the shell still holds its partial file when the
        # start goes on, as when a start is ended: the next start removes it.
        # A copy that stands still has its quiet while before its time counts.
        cases = (
            ("after the version read", None, dict(after_calls=0)),
            ("at the copy's first read", None, dict(read_from=0, copy=True)),
            ("during the copy", dict(read_from=LIE_AT, copy=True), None),
        )
        with self.install_here() as inst:
            self.publish("1")
            healthy = self.healthy_start(inst)
        for name, from_launch, at_notice in cases:
            with self.subTest(name):
                with self.install_here() as inst:
                    old = digest(inst.local_host)
                    published = self.publish("2")
                    self.hang(from_launch)

                    def arm(record, at_notice=at_notice):
                        if at_notice and record["text"] == self.notice():
                            self.hang(at_notice)

                    # Under Wine the launcher ends only once the call
                    # given up on returns: the share answers again when it
                    # has ended, or the shell's thread would show its
                    # error box meanwhile.
                    result, seconds = self.start(inst, on_dialog=arm,
                                                 release_at_end=True)
                    self.assert_hung()
                    copy = (from_launch or at_notice).get("copy", False)
                    self.assertLessEqual(
                        seconds, healthy + SLACK_S + (COPY_QUIET_S if copy else 0))
                    self.assert_kept(inst, result, old, SILENT,
                                     leftover=from_launch is not None)
                    self.assert_next_start_installs(inst, published)

    def hang(self, how):
        if how is None:
            return
        seconds = COPY_HANG_S if how.get("copy") else SHORT_HANG_S
        if "read_from" in how:
            self.share.hang_from_read(seconds, "zelmora.mde", how["read_from"])
        else:
            self.share.hang(seconds, how["after_calls"])



# The lags a slow server answers each call after: from one a start hardly
# notices to one where a single call takes the whole bound.
LAGS_S = (0.1, 0.5, 2, 5)
# A small master: on a slow line a start may fetch it whole.
SMALL_MB = 1


class SlowShareTests(BoundTestCase):
    """A file server or line that answers every call, but each after a lag:
    the answers add up, and a start gives the share 5 s in all."""

    def report_of(self, result):
        [(_, text, _, _)] = result.message_boxes()[-1:]
        return text.split("\r\n")

    def test_nothing_to_update_access_within_the_bound(self):
        with self.install_here() as inst:
            self.publish("1", filler_mb=SMALL_MB)
            healthy = self.healthy_start(inst)
            for lag in LAGS_S:
                with self.subTest(lag_s=lag):
                    self.share.lag(lag)
                    result, seconds = self.start(inst)
                    self.assertTrue(self.lags, "the share did not lag")
                    self.assertLessEqual(seconds, healthy + SLACK_S,
                                         "Access started %.1f s after the launch, %.1f s "
                                         "with the share at hand" % (seconds, healthy))
                    # Either the start read the network copy in time, or it
                    # went on without it and says why.
                    silent = "Error = " + SILENT in self.report_of(result)
                    report = self.expected_report(inst, 1, 0 if silent else 1, False,
                                                  error=SILENT if silent else "",
                                                  net_path=inst.network_database)
                    self.assert_boxes(result, [
                        (lambda text: self.assert_report(text, report), 0)])
                    if lag >= 2:
                        self.assertTrue(silent, "a start waited %s s a call" % lag)
                    self.assert_launch_of_local_copy(inst, result)

    def test_an_update_due(self):
        # (case, lag, operations lagged, master's filler): a server slow at
        # everything costs the start the bound, and it keeps the old copy,
        # whole; a slow line whose copy takes longer than the bound, data
        # arriving all the while, still updates. The next start with the
        # share at hand has the new version either way.
        cases = (
            ("every call after 2 s", 2, None, SMALL_MB),
            ("each read after 0.1 s", 0.1, ["read"], MB),
        )
        for name, lag, operations, filler_mb in cases:
            with self.subTest(name):
                with self.install_here() as inst:
                    old = digest(inst.local_host)
                    published = self.publish("2", filler_mb=filler_mb)
                    self.share.lag(lag, operations)
                    result, _ = self.start(inst)
                    self.assertTrue(self.lags, "the share did not lag")
                    self.assertEqual(inst.standin.open_result(), "held " + inst.local_database)
                    self.assertFalse(inst.leftover_host.exists(),
                                     "a zelmora.mde_ was left beside the local copy")
                    if operations is None:
                        self.assert_local_copy(inst, old, "old one")
                        self.assertIn("Error = " + SILENT, self.report_of(result))
                        self.assert_new_flag(inst, False)
                        self.assert_next_start_installs(inst, published)
                    else:
                        copied = [line for line in self.lags if line == "lag read zelmora.mde"]
                        self.assertGreater(len(copied) * lag, 5, "the copy was not slow")
                        self.assert_local_copy(inst, digest(published), "published master")
                        self.assert_new_flag(inst, True)

    def test_status_within_the_bound(self):
        with self.install_here() as inst:
            self.publish("1", filler_mb=SMALL_MB)
            began = time.monotonic()
            self.assertTrue(self.status(inst)["answered"])
            healthy = time.monotonic() - began
            for lag in (0.5, 2):
                with self.subTest(lag_s=lag):
                    self.share.lag(lag)
                    began = time.monotonic()
                    seen = self.status(inst)
                    seconds = time.monotonic() - began
                    self.assertTrue(self.share.lagged(), "the share did not lag")
                    self.share.tell()
                    # Under Wine a program ends only once the call given up
                    # on has returned: one lag more.
                    self.assertLessEqual(seconds, healthy + SLACK_S + lag)
                    if lag >= 2:
                        self.assertFalse(seen["answered"])


if __name__ == "__main__":
    main()
