"""Branch offices on a replicated share: the hub's folder and a branch's
replica of it, kept by the replication model (replication.py: each closed
file on its own, in random order, after random delays, staged and renamed
into place with its last-write time, the default filter's names left
out). The branch's workstation starts while the hub's publishes replicate,
and after two publishes at the two replicas have been settled per file.

Run one group:  python3 tests/wine/test_replicated_share.py ReplicatedShareTests
Settings come from the environment as for test_version_check.py;
ZELMORA_REPLICATION_SEEDS (comma-separated) repeats the random rounds.
"""

import json
import os
import random
import shutil
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from replication import Replicator, left_out, replicated_files, settle  # noqa: E402
from test_admin_side import FOLDER_LOCK, WORK_WIN, AdminTestCase  # noqa: E402
from test_launcher import main  # noqa: E402
from test_version_check import REPORT_ARG  # noqa: E402
import test_launcher  # noqa: E402
from version_setup import digest, make_database, wait_until  # noqa: E402

setUpModule = test_launcher.setUpModule
tearDownModule = test_launcher.tearDownModule

DFS_WIN = r"N:\zelmora-dfs"
HUB_WIN = DFS_WIN + r"\hub"
BRANCH_WIN = DFS_WIN + r"\branch"
NO_ENTRY = "the network copy has no digest entry yet ("
CHANGED = ("the network copy changed while it was fetched; a later start "
           "will fetch it once it is complete")
SEEDS = [int(s) for s in os.environ.get("ZELMORA_REPLICATION_SEEDS", "11,29").split(",")]
MB = 2


def log(text):
    print(text, file=sys.stderr, flush=True)


def report_line(text, head):
    for line in text.split("\r\n"):
        if line.startswith(head):
            return line[len(head):]
    return None


class Start:
    """One start at the branch as its boxes tell it: the notice or not, and
    the report's version, "New" and "Error = " lines."""

    def __init__(self, result):
        texts = [d["text"] for d in result.dialogs]
        self.texts = texts
        self.report = texts[-1] if texts else ""
        self.noticed = len(texts) == 2
        self.net_version = report_line(self.report, "Net Version=")
        self.new = report_line(self.report, "New=")
        self.error = report_line(self.report, "Error = ")

    def __repr__(self):
        return "boxes %d, Net Version=%s, New=%s, Error = %s" % (
            len(self.texts), self.net_version, self.new, self.error)


class ReplicatedShareTests(AdminTestCase):
    """No start at a branch installs a master that has no entry in the
    digest file beside it; every start runs the copy it had or the master
    published, verified; once the replicas agree, the next start updates."""

    def setUp(self):
        self.dfs = self.bench.network_dir / "zelmora-dfs"
        self.hub = self.dfs / "hub"
        self.staging = self.dfs / "staging"
        shutil.rmtree(self.hub, ignore_errors=True)
        shutil.rmtree(self.staging, ignore_errors=True)
        self.hub.mkdir(parents=True)
        self.addCleanup(shutil.rmtree, self.dfs, True)
        self.work = self.bench.host_path(WORK_WIN)
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.addCleanup(shutil.rmtree, self.work, True)
        self.admin_exe = self.install_admin(WORK_WIN)

    def branch_installation(self):
        # The branch's workstation: "pat" names the branch's replica.
        return self.install(local=None, network=None, network_folder=BRANCH_WIN)

    def database(self, version, name=None, note="نسخة"):
        name = name or "v%s.mde" % version
        make_database(self.work / name, ver=str(version), filler_mb=MB, note=note)
        return name

    def publish(self, folder_win, name, *options):
        run = self.admin(self.admin_exe, "publish", WORK_WIN + "\\" + name, folder_win,
                         "--wait", "60", *options)
        self.assertEqual(run.status, 0, run)
        return run

    def start(self, inst):
        """A start at the branch with the report; Access let go after it."""
        inst.standin.stop()
        inst.standin.reset()
        before = digest(inst.local_host)
        began = time.monotonic()
        result = self.bench.run_windows(inst.launcher, args=REPORT_ARG, relay=False)
        start = Start(result)
        start.began, start.ended = began, time.monotonic()
        start.before, start.after = before, digest(inst.local_host)
        self.assertIsNotNone(inst.standin.wait_started(),
                             "Access was not started (%r)" % start)
        self.assertFalse(inst.leftover_host.exists(), "a zelmora.mde_ stayed")
        return start

    def assert_installed(self, start, name):
        """The start showed the notice and installed `name` as published,
        with nothing to report."""
        self.assertEqual((start.noticed, start.new, start.error), (True, "Y", ""),
                         "%r" % start)
        self.assertEqual(start.after, digest(self.work / name), "not the published master")

    def assert_held_back(self, start, reason):
        """No notice, the copy it had, and why on the "Error = " line."""
        self.assertEqual((start.noticed, start.new), (False, "N"), "%r" % start)
        self.assertEqual(start.after, start.before, "the local copy changed")
        self.assertTrue(start.error.startswith(NO_ENTRY + reason), "%r" % start)
        self.assertTrue(start.error.endswith("; if this lasts, publish the master with "
                                             "zelmora-admin publish"), "%r" % start)

    def status(self, inst):
        run = self.admin(self.install_admin(inst.install), "status", "--json")
        self.assertEqual(run.status, 0, run)
        return json.loads(run.out)

    def assert_branch_says_why(self, inst, reason):
        """status and verify at the branch say why its master is not
        installed."""
        inst.standin.stop()  # Access ended: the next start would run
        said = self.status(inst)
        self.assertEqual(said["outcome"], "start-local")
        self.assertTrue(said["update_due"])
        self.assertTrue(said["update_held_back"].startswith(NO_ENTRY + reason), said)
        self.assertEqual([m["id"] for m in said["messages"]], [], "a notice predicted")
        self.assertTrue(said["summary"].startswith("not install the newer network copy"),
                        said["summary"])
        self.assertIn("no digest entry (" + reason, said["network_copy"]["digest_text"])
        verified = self.native_admin("verify", str(inst.network_dir))
        self.assertEqual(verified.status, 1, verified)
        self.assertIn("has no digest entry in zelmora.mde.digest (" + reason, verified.out)

    def assert_replica_clean(self, folder, own=()):
        """No working file, no lock and nothing else the filter leaves out
        came over from the other replica (`own`: what the replica's own
        publishes leave there)."""
        names = sorted(p.name for p in folder.iterdir())
        self.assertEqual([n for n in names if left_out(n) and n not in own], [],
                         "a name the filter leaves out reached %s" % folder.name)

    def first_publishes(self, inst, *versions):
        """Publishes `versions` at the hub one after the other and brings the
        branch to the same state, as replication leaves it."""
        for version in versions:
            self.publish(HUB_WIN, self.database(version))
        settle(self.hub, inst.network_dir, self.staging, 0)
        self.assertEqual(set(replicated_files(inst.network_dir)),
                         set(replicated_files(self.hub)))

    # ------------------------------------------------------------------
    def test_each_file_arriving_first(self):
        """The digest file first: the old master, named as the previous one,
        still installs verified. The master first: no start installs it
        until its entry has arrived, and the branch's status and verify say
        why; then the next start installs it, verified."""
        with self.branch_installation() as inst:
            branch = inst.network_dir
            self.first_publishes(inst, 3, 4)
            shutil.copyfile(self.work / "v3.mde", inst.local_host)  # a workstation behind
            with Replicator(self.hub, branch, self.staging, SEEDS[0], max_delay=0.3,
                            log=log) as replicator:
                replicator.hold_back("zelmora.mde", "zelmora.mde.previous")
                self.publish(HUB_WIN, self.database(5))
                self.assertTrue(wait_until(lambda: digest(branch / "zelmora.mde.digest")
                                           == digest(self.hub / "zelmora.mde.digest"), 30))
                self.assertEqual(digest(branch / "zelmora.mde"), digest(self.work / "v4.mde"))
                self.assert_installed(self.start(inst), "v4.mde")
                replicator.release("zelmora.mde", "zelmora.mde.previous")
                self.assertTrue(replicator.wait_settled(30))
                self.assert_installed(self.start(inst), "v5.mde")

                replicator.hold_back("zelmora.mde.digest")
                self.publish(HUB_WIN, self.database(6))
                self.assertTrue(wait_until(lambda: digest(branch / "zelmora.mde")
                                           == digest(self.work / "v6.mde"), 30))
                older = "the digest file names older masters only"
                self.assert_held_back(self.start(inst), older)
                self.assert_branch_says_why(inst, older)
                replicator.release("zelmora.mde.digest")
                self.assertTrue(replicator.wait_settled(30))
                self.assert_installed(self.start(inst), "v6.mde")
            self.assert_replica_clean(branch)

    def test_starts_while_a_publish_replicates(self):
        """Starts at random moments while the hub's publish reaches the
        branch file by file, in a random order: each runs the copy it had or
        installs the new master, verified; the local copy is always whole;
        once the replicas agree, the next start installs the master."""
        with self.branch_installation() as inst:
            branch = inst.network_dir
            self.first_publishes(inst, 4)
            shutil.copyfile(self.work / "v4.mde", inst.local_host)
            for round_, seed in enumerate(SEEDS):
                version = 5 + round_
                with self.subTest(seed=seed):
                    self.round_of_starts(inst, seed, version)
            self.assert_replica_clean(branch)

    def round_of_starts(self, inst, seed, version):
        name = self.database(version)
        rng = random.Random(seed)
        old = digest(inst.local_host)
        new = digest(self.work / name)
        seen = []
        published = []
        with Replicator(self.hub, inst.network_dir, self.staging, seed, max_delay=4.0,
                        log=log) as replicator:
            publishing = threading.Thread(target=lambda: published.append(self.admin(
                self.admin_exe, "publish", WORK_WIN + "\\" + name, HUB_WIN)))
            publishing.start()
            deadline = time.monotonic() + 120
            try:
                while publishing.is_alive() or not replicator.settled():
                    self.assertLess(time.monotonic(), deadline, "replication never settled")
                    time.sleep(rng.uniform(0, 0.4))
                    seen.append(self.start(inst))
                    self.assert_start_ran_a_whole_copy(seen[-1], old, new)
            finally:
                publishing.join(120)
            arrivals = list(replicator.arrivals)
        self.assertEqual(published[0].status, 0, published[0])
        log("round %d (seed %d): arrivals %s; starts: %s" % (
            version, seed, [rel for _, rel, _ in arrivals], "; ".join(repr(s) for s in seen)))
        # Every digest file the publish writes names the new master: no start
        # that ended before the first of them reached the branch may have
        # installed it.
        entry_arrived = min(when for when, rel, _ in arrivals if rel == "zelmora.mde.digest")
        for start in seen:
            if start.new == "Y":
                self.assertGreater(start.ended, entry_arrived,
                                   "a master installed before its entry arrived: %r" % start)
        if digest(inst.local_host) == old:
            self.assert_installed(self.start(inst), name)
        # Whatever installed it checked it against its entry: the master
        # never replaced the local copy with a report of a failure.
        self.assertEqual(digest(inst.local_host), new)

    def assert_start_ran_a_whole_copy(self, start, old, new):
        if start.new == "Y":
            self.assertEqual((start.noticed, start.error, start.after), (True, "", new),
                             "an update that is not the published master: %r" % start)
            return
        self.assertEqual(start.after, start.before, "%r" % start)
        self.assertIn(start.after, (old, new), "%r" % start)
        if start.noticed:
            # The master was replaced under the copy by the replica.
            self.assertEqual(start.error, CHANGED, "%r" % start)
        else:
            self.assertTrue(start.error == "" or start.error.startswith(NO_ENTRY),
                            "%r" % start)

    def test_two_publishes_at_two_replicas(self):
        """The branch publishes while its line is down, the hub publishes
        the same version from another file; back in touch, each file is
        settled on its own, the one saved last winning: the hub's master
        beside the branch's digest file. No start installs that master;
        status and verify at the branch say why; a publish at the hub sets
        it right."""
        with self.branch_installation() as inst:
            branch = inst.network_dir
            self.first_publishes(inst, 3, 4)
            shutil.copyfile(self.work / "v4.mde", inst.local_host)
            at_branch = self.database(5, "v5-branch.mde", note="فرع")
            at_hub = self.database(5, "v5-hub.mde", note="المركز")
            # A backup program holds the branch's previous master: the
            # branch's publish waits to give the old master that name, and
            # writes its digest file last of all.
            holder = self.bench.hold_file(BRANCH_WIN + r"\zelmora.mde.previous")
            branch_run = []
            publishing = threading.Thread(
                target=lambda: branch_run.append(self.admin(
                    self.admin_exe, "publish", WORK_WIN + "\\" + at_branch, BRANCH_WIN,
                    "--wait", "60")))
            publishing.start()
            try:
                self.assertTrue(wait_until(lambda: digest(branch / "zelmora.mde")
                                           == digest(self.work / at_branch), 60),
                                "the branch's publish did not replace its master")
                self.publish(HUB_WIN, at_hub)
            finally:
                holder.release()
                publishing.join(120)
            self.assertEqual(branch_run[0].status, 0, branch_run[0])
            winners = settle(self.hub, branch, self.staging, SEEDS[0], log=log)
            self.assertEqual((winners.get("zelmora.mde"), winners.get("zelmora.mde.digest")),
                             (0, 1), "not the mismatch this scenario makes: %r" % winners)
            self.assertEqual(digest(branch / "zelmora.mde"), digest(self.work / at_hub))

            other = "the digest file names its version for another file"
            for _ in range(2):
                self.assert_held_back(self.start(inst), other)
            self.assertEqual(digest(inst.local_host), digest(self.work / "v4.mde"))
            self.assert_branch_says_why(inst, other)

            # Published again at the hub, it reaches the branch with its
            # entry.
            with Replicator(self.hub, branch, self.staging, SEEDS[-1], max_delay=0.5,
                            log=log) as replicator:
                self.publish(HUB_WIN, at_hub, "--force")
                self.assertTrue(replicator.wait_settled(30))
            self.assert_installed(self.start(inst), at_hub)
            self.assert_replica_clean(branch, own=(FOLDER_LOCK,))


if __name__ == "__main__":
    main()
