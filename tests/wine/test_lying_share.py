"""A share that hands out wrong bytes or fails reads (lying_share.py, a FUSE
file system mapped as drive L:): what a workstation installs is exactly what
was published, or the old copy stays and the report says why.

Run one group:  python3 tests/wine/test_lying_share.py LyingShareTests
Settings come from the environment as for test_version_check.py.
"""

import json
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from lying_share import LyingShare  # noqa: E402
from test_admin_side import FOLDER_LOCK, WORK_WIN, AdminTestCase  # noqa: E402
from test_launcher import main  # noqa: E402
from test_version_check import ANY_ERROR, NOTICE_FLAGS, REPORT_ARG, notice_text  # noqa: E402
import test_launcher  # noqa: E402
from version_setup import digest, make_database  # noqa: E402

setUpModule = test_launcher.setUpModule
tearDownModule = test_launcher.tearDownModule

SHARE_FOLDER = r"L:\zelmora-net"
MB = 8
# In the middle of the copy, far from the pages the version is read from.
LIE_AT = 5 * 2**20 + 12345
DIFFERED = ("the copy differed from the published master (a wrong byte on "
            "its way from the network folder); the old copy is kept, and a "
            "later start fetches the master again")


class ShareTestCase(AdminTestCase):
    """A workstation whose network folder is on a share that can be told
    to lie while mounted."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.share = LyingShare(test_launcher.bench)
        cls.share.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.share.__exit__(None, None, None)

    def setUp(self):
        self.share.tell()
        self.work = self.bench.host_path(WORK_WIN)
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.addCleanup(shutil.rmtree, self.work, True)
        self.admin_exe = self.install_admin(WORK_WIN)
        self.addCleanup(self.share.tell)

    # ----- set-up ------------------------------------------------------
    def install_here(self):
        return self.install(local=dict(ver="1"), network=None,
                            network_folder=SHARE_FOLDER)

    @property
    def server_folder(self):
        """The network folder as the file server has it, behind the share."""
        return self.share.source / "zelmora-net"

    def publish(self, version, by="windows", filler_mb=MB):
        """Publishes a database of `version` (with `filler_mb` megabytes of
        filler) with the Windows tool through the share, or with the native
        tool on the server's own folder."""
        name = "v%s.mde" % version
        make_database(self.work / name, ver=version, filler_mb=filler_mb)
        if by == "windows":
            run = self.admin(self.admin_exe, "publish", WORK_WIN + "\\" + name,
                             SHARE_FOLDER)
        else:
            run = self.native_admin("publish", str(self.work / name),
                                    str(self.server_folder))
        self.assertEqual(run.status, 0, run)
        return self.work / name

    def status(self, inst):
        run = self.admin(self.install_admin(inst.install), "status", "--json")
        self.assertEqual(run.status, 0, run)
        return json.loads(run.out)["network_copy"]

    def folder(self):
        # The lock file publish holds stays, empty, after the first run.
        return {p.name: digest(p) for p in sorted(self.server_folder.iterdir())
                if p.name != FOLDER_LOCK}

    def notice(self):
        date = self.locale.date("2024-03-01")
        return notice_text("1", date, "2", date)

    # ----- checks ------------------------------------------------------
    def assert_kept(self, inst, result, old, error, leftover=False):
        """The old copy kept and started, "New" unset, the reason on the
        report's "Error = " line. `leftover`: the copy's partial file may
        stay beside it, for the next start to remove."""
        report = self.expected_report(inst, 1, 2, False, error=error,
                                      net_path=inst.network_database)
        self.assert_boxes(result, [(self.notice(), NOTICE_FLAGS),
                                   (lambda text: self.assert_report(text, report), 0)])
        if leftover:
            self.assertEqual(digest(inst.local_host), old, "the old copy is not whole")
        else:
            self.assert_local_copy(inst, old, "old one")
        self.assert_new_flag(inst, False)
        self.assert_launch_of_local_copy(inst, result)

    def assert_next_start_installs(self, inst, published):
        """With a share that reads true, the next start installs the
        published master byte for byte."""
        self.share.tell()
        inst.standin.stop()
        inst.standin.reset()
        result = self.run_launcher(inst, REPORT_ARG)
        report = self.expected_report(inst, 1, 2, True, net_path=inst.network_database)
        self.assert_boxes(result, [(self.notice(), NOTICE_FLAGS),
                                   (lambda text: self.assert_report(text, report), 0)])
        self.assert_local_copy(inst, digest(published), "published master")
        self.assert_new_flag(inst, True)
        self.assertEqual(self.share.told(), [])


class LyingShareTests(ShareTestCase):
    """The master lies on a share that can be told to lie while mounted;
    every lie is checked to have reached Wine."""

    # ----- scenarios ---------------------------------------------------
    def test_a_wrong_byte_in_a_starts_copy(self):
        # Published from Windows through the share, and on the file server:
        # either way the last-write time a start reads after the rename is
        # the one the digest was tied to, or the lie would go unnoticed.
        for by in ("windows", "file server"):
            with self.subTest(published_by=by):
                with self.install_here() as inst:
                    old = digest(inst.local_host)
                    published = self.publish("2", by)
                    self.assertTrue(self.status(inst)["verified"])
                    self.share.tell({"file": "zelmora.mde", "wrong_byte_at": LIE_AT})
                    result = self.run_launcher(inst, REPORT_ARG)
                    self.assertIn("wrong-byte zelmora.mde %d" % LIE_AT, self.share.told(),
                                  "the share did not lie")
                    self.assert_kept(inst, result, old, DIFFERED)
                    self.assert_next_start_installs(inst, published)

    def test_io_errors_keep_the_old_copy(self):
        # (case, rule from the start, rule once the notice shows)
        cases = (
            ("in the middle of the copy",
             {"file": "zelmora.mde", "eio_from": LIE_AT}, None),
            ("at the copy's first read", None, {"file": "zelmora.mde", "eio_from": 0}),
        )
        for name, rule, at_notice in cases:
            with self.subTest(name):
                with self.install_here() as inst:
                    old = digest(inst.local_host)
                    published = self.publish("2")
                    self.share.tell(*[rule] if rule else [])

                    def arm(record):
                        if at_notice and record["text"] == self.notice():
                            self.share.tell(at_notice)

                    result = self.bench.run_windows(inst.launcher, args=REPORT_ARG,
                                                    on_dialog=arm, list_processes=True)
                    self.assertTrue(any(line.startswith("eio zelmora.mde ")
                                        for line in self.share.told()),
                                    "the share failed no read")
                    self.assert_kept(inst, result, old, ANY_ERROR)
                    self.assert_next_start_installs(inst, published)

    def test_a_wrong_byte_in_publishs_copy(self):
        with self.install_here():
            self.publish("2")
            before = self.folder()
            make_database(self.work / "v3.mde", ver="3", filler_mb=MB)
            self.share.tell({"file": "zelmora.mde.tmp", "wrong_byte_at": LIE_AT})
            run = self.admin(self.admin_exe, "publish", WORK_WIN + r"\v3.mde", SHARE_FOLDER)
            self.assertIn("wrong-byte zelmora.mde.tmp %d" % LIE_AT, self.share.told(),
                          "the share did not lie")
            self.assertEqual((run.status, run.out), (1, ""), run)
            self.assertIn("reads back differently", run.err)
            self.assertEqual(self.folder(), before, "the share changed")
            # verify reads the master back the same way and finds it whole.
            self.share.tell()
            run = self.admin(self.admin_exe, "verify", SHARE_FOLDER)
            self.assertEqual(run.status, 0, run)
            self.share.tell({"file": "zelmora.mde", "wrong_byte_at": LIE_AT})
            run = self.admin(self.admin_exe, "verify", SHARE_FOLDER)
            self.assertEqual(run.status, 1, run)
            self.assertIn("does not match the digest it was published with", run.out)

    def test_masters_copied_by_hand(self):
        """Copied by hand into a folder without a digest file, a master
        updates unverified, as it always did. Copied over a published one
        (the digest file names another file), it is not installed, without
        a notice, the report and status say why, until it is published."""
        def by_hand(server):
            make_database(server / "zelmora.mde", ver="2", note="نسخة الشبكة")

        with self.subTest("without a digest"):
            with self.install_here() as inst:
                by_hand(self.server_folder)
                seen = self.status(inst)
                self.assertEqual((seen["verified"], seen["digest"]), (False, "none"))
                self.assertIn("not verified", seen["digest_text"])
                inst.standin.reset()
                self.assert_next_start_installs(inst, self.server_folder / "zelmora.mde")

        with self.subTest("over a published one"):
            with self.install_here() as inst:
                self.publish("2", by="file server")
                by_hand(self.server_folder)
                seen = self.status(inst)
                self.assertEqual((seen["verified"], seen["digest"]), (False, "other-files"))
                self.assertIn("no digest entry (the digest file names its version for "
                              "another file", seen["digest_text"])
                old = digest(inst.local_host)
                result = self.run_launcher(inst, REPORT_ARG)
                report = self.expected_report(inst, 1, 2, False, error=ANY_ERROR,
                                              net_path=inst.network_database)
                self.assert_boxes(result, [(lambda text: self.assert_report(text, report), 0)])
                self.assertIn("Error = the network copy has no digest entry yet (the digest "
                              "file names its version for another file",
                              result.message_boxes()[0][1])
                self.assert_local_copy(inst, old, "old one")
                self.assert_new_flag(inst, False)
                self.assert_launch_of_local_copy(inst, result)
                # Published with the tool, it has its entry.
                shutil.copyfile(self.server_folder / "zelmora.mde", self.work / "by-hand.mde")
                run = self.native_admin("publish", str(self.work / "by-hand.mde"),
                                        str(self.server_folder), "--force")
                self.assertEqual(run.status, 0, run)
                self.assert_next_start_installs(inst, self.work / "by-hand.mde")

if __name__ == "__main__":
    main()
