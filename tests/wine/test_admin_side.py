"""The administrator's side under Wine, through zelmora-admin.exe (and the
native zelmora-admin where a file server would run it): status predicting
the start that follows, publish and rollback of the network master, and
launchers started again and again while a large master is published.

Run one group:  python3 tests/wine/test_admin_side.py StatusTests
Settings come from the environment as for test_version_check.py.

Failure texts pass through `redact`: the Access command line carries the
workgroup file name, user name and password.
"""

import fcntl
import itertools
import json
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench import BenchError  # noqa: E402
from test_launcher import WIN32_DIR, main  # noqa: E402
from test_version_check import VersionTestCase  # noqa: E402
import test_launcher  # noqa: E402
from version_setup import NETWORK_FOLDER, digest, make_database, set_settings  # noqa: E402

setUpModule = test_launcher.setUpModule
tearDownModule = test_launcher.tearDownModule

ADMIN_NAME = "zelmora-admin.exe"
WORK_WIN = r"C:\ZelmoraBench\publish"
# Publish, rollback, close and open hold it while they change the folder.
FOLDER_LOCK = "~zelmora-admin.lock"
# The lock file of earlier releases' tools, held too where it is there.
EARLIER_LOCK = "zelmora-admin.lock"


class AdminRun:
    def __init__(self, status, out, err):
        self.status, self.out, self.err = status, out, err

    def __repr__(self):
        return "exit %s, out %r, err %r" % (self.status, self.out, self.err)


class AdminTestCase(VersionTestCase):
    """Runs zelmora-admin.exe under Wine and the native tool on the host."""

    def admin(self, win_exe, *args, timeout=300):
        _, out = self.bench.scratch("admin-out.txt")
        _, err = self.bench.scratch("admin-err.txt")
        try:
            status = self.bench.run_host(["wine", win_exe] + list(args), timeout=timeout,
                                         what="zelmora-admin " + args[0],
                                         stdout=out, stderr=err)
            fold = lambda p: p.read_bytes().decode("utf-8").replace("\r\n", "\n")
            return AdminRun(status, fold(out), fold(err))
        finally:
            out.unlink(missing_ok=True)
            err.unlink(missing_ok=True)

    def native_admin(self, *args, timeout=300):
        proc = subprocess.run([str(test_launcher.ADMIN)] + list(args), timeout=timeout,
                              stdin=subprocess.DEVNULL, capture_output=True)
        return AdminRun(proc.returncode, proc.stdout.decode("utf-8"),
                        proc.stderr.decode("utf-8"))

    def install_admin(self, win_folder):
        """Copies zelmora-admin.exe into `win_folder`; returns its path."""
        win_exe = win_folder.rstrip("\\") + "\\" + ADMIN_NAME
        host = self.bench.host_path(win_exe)
        host.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(WIN32_DIR / ADMIN_NAME, host)
        return win_exe


def today_code(case):
    """Today's request code from the Windows build (the launcher's
    constants)."""
    run = case.admin(case.bench.TOOLS_WIN + "\\" + ADMIN_NAME, "request-code")
    if run.status != 0:
        raise BenchError("request-code failed: %r" % run)
    return run.out.strip()


class StatusTests(AdminTestCase):
    """status, run beside the launcher, changes nothing and predicts what
    the start then does: its message boxes, whether and on which database
    Access starts, whether the request goes."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        tools = test_launcher.bench.host_path(test_launcher.bench.TOOLS_WIN)
        shutil.copyfile(WIN32_DIR / ADMIN_NAME, tools / ADMIN_NAME)

    # (case, installation options, arrange(case, inst) -> holders to
    # release, expected outcome)
    def situations(self):
        hold = lambda path: [self.bench.hold_file(path)]

        def newer(inst):
            make_database(inst.network_host, ver="4")
        return (
            ("all current", {}, None, "start-local"),
            ("workgroup file missing", dict(workgroup=False), None, "M1"),
            ("workgroup file hidden", dict(workgroup_attributes="+h"), None, "M1"),
            ("Access not registered", dict(registry={}), None, "M2"),
            ("workgroup file held by another program", {},
             lambda inst: hold(inst.workgroup_path), "failure"),
            ("local copy held, newer network copy, request pending", {},
             lambda inst: (newer(inst), self.request(True), hold(inst.local_database))[2],
             "M5"),
            ("newer network copy", {}, lambda inst: newer(inst), "start-local"),
            ("local copy missing", dict(local=None), None, "start-local"),
            ("local copy and network copy missing", dict(local=None, network=None), None,
             "M3"),
            ("network folder missing", dict(settings={"pat": r"N:\nowhere\zelmora.mde"}),
             None, "start-local"),
            ("today's request", {}, lambda inst: self.request(True), "start-requested"),
            ("yesterday's request", {}, lambda inst: self.request(False), "start-local"),
        )

    def request(self, today):
        code = today_code(self) if today else "0" * max(1, len(today_code(self)))
        set_settings(self.bench, {"OPE": code, "OPE1": "1"})

    def snapshot(self, inst):
        """Everything a start may change."""
        host = lambda win: self.bench.host_path(win)
        return ([digest(host(inst.workgroup_path)), digest(inst.local_host),
                 digest(inst.network_host), inst.leftover_host.exists()]
                + [inst.setting(name) for name in ("OPE", "OPE1", "New")]
                + [inst.standin.open_result() if inst.standin else None])

    def test_status_predicts_the_start(self):
        for name, options, arrange, outcome in self.situations():
            with self.subTest(name):
                options = dict(dict(local=dict(ver="3"), network=dict(ver="3")), **options)
                with self.install(**options) as inst:
                    admin_exe = self.install_admin(inst.install)
                    holders = (arrange(inst) if arrange else None) or []
                    try:
                        before = self.snapshot(inst)
                        run = self.admin(admin_exe, "status", "--json")
                        self.assertEqual(run.status, 0, run)
                        self.assertFalse(self.secrets.contains_any(run.out + run.err),
                                         "status shows a secret")
                        self.assertEqual(self.snapshot(inst), before,
                                         "status changed something")
                        predicted = json.loads(run.out)
                        self.assertEqual(predicted["outcome"], outcome,
                                         self.redact(run.out))
                        result = self.run_launcher(inst)
                    finally:
                        for holder in holders:
                            holder.release()
                    self.assert_prediction(inst, predicted, result,
                                           request_pending=before[5] is not None)

    def assert_prediction(self, inst, predicted, result, request_pending):
        boxes = result.message_boxes()
        detail = "message boxes seen:\n" + self.describe_boxes(result)
        self.assertEqual([(text, flags) for _, text, flags, _ in boxes],
                         [(m["text"], m["flags"]) for m in predicted["messages"]], detail)
        started = predicted["outcome"] in ("start-local", "start-requested")
        line = inst.standin.wait_started(20 if started else 1)
        if not started:
            self.assertIsNone(line, "Access was started")
        else:
            self.assertIsNotNone(line, "Access was not started")
            self.assertIn("  " + predicted["started_database"] + " /excl", line,
                          "Access got another database")
        if request_pending:
            self.assertEqual(inst.setting("OPE1") is None,
                             predicted["request"]["removed_by_start"],
                             "whether the request was removed")
        if predicted["update_due"]:
            self.assertEqual(digest(inst.local_host), digest(inst.network_host),
                             "the update that was due did not happen")

    def test_text_form_names_the_facts(self):
        with self.install(local=dict(ver="3", ver_date="2024-03-01"),
                          network=dict(ver="4.5", ver_date="2024-04-02"),
                          maker={"BRN": "9"}) as inst:
            admin_exe = self.install_admin(inst.install)
            run = self.admin(admin_exe, "status")
            self.assertEqual((run.status, run.err), (0, ""), run)
            self.assertFalse(self.secrets.contains_any(run.out), "status shows a secret")
            text = run.out
            for wanted in ("Launcher folder:    C:\\Zelmora\\\n",
                           "Workgroup file:     found in C:\\windows\\system32\n",
                           "Access:             " + inst.standin_path + "\n",
                           "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\8.0\\Access"
                           "\\BidiEx32\\Application, value \"Path\"",
                           "Network copy:       " + inst.network_database + ": version 4.5 of "
                           + self.locale.date("2024-04-02"),
                           "Local copy:         " + inst.local_database + ": version 3 of "
                           + self.locale.date("2024-03-01"),
                           "Update due:         yes\n",
                           "Request:            none\n",
                           "show the update notice, update the local copy",
                           "  notice:\n    عثر البرنامج على نسخة جديدة من المنظومة\n"):
                self.assertIn(wanted, text)
            # --app-folder names another installation's folder.
            elsewhere = self.admin(self.bench.TOOLS_WIN + "\\" + ADMIN_NAME, "status",
                                   "--app-folder", inst.install, "--json")
            self.assertEqual(json.loads(elsewhere.out)["local_copy"]["path"],
                             inst.local_database)


class PublishTests(AdminTestCase):
    """publish and rollback of zelmora-admin.exe on a mapped network
    folder: refusals change nothing, a held master is not replaced, and
    progress shows on a terminal only."""

    def setUp(self):
        self.work = self.bench.host_path(WORK_WIN)
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.addCleanup(shutil.rmtree, self.work, True)
        self.admin_exe = self.install_admin(WORK_WIN)

    def folder(self, inst):
        """Name -> digest of every file in the network folder but the lock
        file, which the first publish leaves for good."""
        return {p.name: digest(p) for p in sorted(inst.network_dir.iterdir())
                if p.name not in (FOLDER_LOCK, EARLIER_LOCK)}

    def masters(self, inst):
        """The same without the digest file, which publish writes too."""
        files = self.folder(inst)
        self.assertIn("zelmora.mde.digest", files, "publish wrote no digest file")
        del files["zelmora.mde.digest"]
        return files

    def new_file(self, name, **database):
        make_database(self.work / name, **database)
        return WORK_WIN + "\\" + name

    def test_publish_rollback_and_refusals(self):
        with self.install(local=dict(ver="1"), network=dict(ver="5")) as inst:
            old = digest(inst.network_host)
            v6 = self.new_file("v6.mde", ver="6")
            run = self.admin(self.admin_exe, "publish", v6, NETWORK_FOLDER)
            self.assertEqual(run.status, 0, run)
            self.assertEqual(run.out, "published version 6; the master it replaced "
                                      "(version 5) is now zelmora.mde.previous\n")
            self.assertEqual(self.masters(inst), {"zelmora.mde": digest(self.work / "v6.mde"),
                                                  "zelmora.mde.previous": old})
            published = self.folder(inst)

            # (case, arguments, exit status, part of the one error line)
            refusals = (
                ("same version again", [v6, NETWORK_FOLDER], 1, "not greater"),
                ("not a database", [self.junk(), NETWORK_FOLDER], 1,
                 "not a readable database"),
                ("no version table", [self.new_file("t.mde", ver="9", table="versions"),
                                      NETWORK_FOLDER], 1, "msysver"),
                ("NEW missing", [WORK_WIN + r"\none.mde", NETWORK_FOLDER], 1, "3024"),
                ("folder missing", [v6, r"N:\nowhere"], 1, "not a folder"),
                ("one argument", [v6], 2, "expected NEW.mde and NETFOLDER"),
            )
            for name, args, status, reason in refusals:
                with self.subTest(name):
                    run = self.admin(self.admin_exe, "publish", *args)
                    self.assertEqual((run.status, run.out), (status, ""), run)
                    self.assertIn(reason, run.err)
                    self.assertEqual(run.err.count("\n"), 1, run)
                    self.assertEqual(self.folder(inst), published)

            run = self.admin(self.admin_exe, "rollback", NETWORK_FOLDER)
            self.assertEqual(run.status, 0, run)
            self.assertIn("note: workstations that already have version 6 keep it", run.out)
            self.assertEqual(self.masters(inst), {"zelmora.mde": old,
                                                  "zelmora.mde.previous": digest(
                                                      self.work / "v6.mde")})
            # The launcher reads the master the rollback put back.
            result = self.run_launcher(inst, press="OK,No")
            self.assert_local_copy(inst, old, "restored master")

    def junk(self):
        (self.work / "junk.mde").write_bytes(b"not a database\r\n" * 512)
        return WORK_WIN + r"\junk.mde"

    def test_master_held_open_is_not_replaced_until_let_go(self):
        with self.install(local=dict(ver="1"), network=dict(ver="5")) as inst:
            v6 = self.new_file("v6.mde", ver="6")
            before = self.folder(inst)
            # Access opened on the network database holds it exclusively.
            holder = self.bench.hold_file(inst.network_database)
            try:
                started = time.monotonic()
                run = self.admin(self.admin_exe, "publish", v6, NETWORK_FOLDER,
                                 "--wait", "2")
                took = time.monotonic() - started
            finally:
                holder.release()
            self.assertEqual(run.status, 1, run)
            self.assertIn("stayed in use for 2 s", run.err)
            self.assertEqual(run.err.count("\n"), 1, run)
            self.assertLess(took, 30)
            self.assertEqual(self.folder(inst), before, "the folder changed")

            # Held for a moment, it is waited for and replaced.
            holder = self.bench.hold_file(inst.network_database)
            timer = threading.Timer(2.0, holder.release)
            timer.start()
            try:
                run = self.admin(self.admin_exe, "publish", v6, NETWORK_FOLDER,
                                 "--wait", "30")
            finally:
                timer.join()
            self.assertEqual(run.status, 0, run)
            self.assertEqual(digest(inst.network_host), digest(self.work / "v6.mde"))

    def test_one_administrator_at_a_time(self):
        """Another administrator's run holds the folder's lock file open with
        no sharing: publish, rollback, close and open wait --wait seconds,
        then refuse in one line, changing nothing; once it is let go, they
        go ahead."""
        with self.install(local=dict(ver="1"), network=dict(ver="5")) as inst:
            v6 = self.new_file("v6.mde", ver="6")
            lock = NETWORK_FOLDER + "\\" + FOLDER_LOCK
            (inst.network_dir / FOLDER_LOCK).write_bytes(b"")
            before = self.folder(inst)
            holder = self.bench.hold_file(lock)
            try:
                for words in (["publish", v6, NETWORK_FOLDER], ["rollback", NETWORK_FOLDER],
                              ["close", NETWORK_FOLDER, "--message", "maintenance"],
                              ["open", NETWORK_FOLDER]):
                    with self.subTest(words[0]):
                        run = self.admin(self.admin_exe, *words, "--wait", "1")
                        self.assertEqual((run.status, run.out), (1, ""), run)
                        self.assertIn("another administrator's publish, rollback, close "
                                      "or open is at work in NETFOLDER", run.err)
                        self.assertEqual(run.err.count("\n"), 1, run)
                        self.assertEqual(self.folder(inst), before, "the folder changed")
            finally:
                holder.release()
            # The tool on the file server holds it: the byte-range lock it
            # takes is the one Wine (and Samba) map the Windows tool's to.
            with open(inst.network_dir / FOLDER_LOCK, "a+b") as server_lock:
                fcntl.lockf(server_lock, fcntl.LOCK_EX, 1, 0)
                run = self.admin(self.admin_exe, "publish", v6, NETWORK_FOLDER,
                                 "--wait", "1")
                self.assertEqual((run.status, run.out), (1, ""), run)
                self.assertIn("another administrator's", run.err)
                self.assertEqual(self.folder(inst), before, "the folder changed")
            # An earlier release's tool takes only its own lock file, which it
            # leaves behind: where that is there, it is held too.
            earlier = NETWORK_FOLDER + "\\" + EARLIER_LOCK
            (inst.network_dir / EARLIER_LOCK).write_bytes(b"")
            holder = self.bench.hold_file(earlier)
            try:
                run = self.admin(self.admin_exe, "publish", v6, NETWORK_FOLDER,
                                 "--wait", "1")
            finally:
                holder.release()
            self.assertEqual((run.status, run.out), (1, ""), run)
            self.assertIn("(it holds zelmora-admin.lock, the lock of an earlier release's "
                          "tool)", run.err)
            self.assertEqual(self.folder(inst), before, "the folder changed")
            run = self.admin(self.admin_exe, "publish", v6, NETWORK_FOLDER, "--wait", "1")
            self.assertEqual(run.status, 0, run)
            self.assertEqual(digest(inst.network_host), digest(self.work / "v6.mde"))

    def test_progress_on_a_terminal_only(self):
        with self.install(local=dict(ver="1"), network=dict(ver="5")) as inst:
            v6 = self.new_file("v6.mde", ver="6", filler_mb=20)
            v7 = self.new_file("v7.mde", ver="7", filler_mb=20)
            run = self.admin(self.admin_exe, "publish", v6, NETWORK_FOLDER)
            self.assertEqual((run.status, run.err), (0, ""), run)
            # script(1) gives the program a terminal, as a console window does.
            command = " ".join(["wine", self.admin_exe.replace("\\", "\\\\"), "publish",
                                v7.replace("\\", "\\\\"),
                                NETWORK_FOLDER.replace("\\", "\\\\")])
            proc = subprocess.run(["script", "-qec", command, "/dev/null"],
                                  env=self.bench.env(), cwd=self.bench.dir,
                                  stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=300)
            # Wine's console draws through terminal escapes; the text
            # is what remains without them.
            shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "",
                           proc.stdout.decode("utf-8", errors="replace"))
            self.assertEqual(proc.returncode, 0, shown)
            self.assertIn("100%", shown)
            # Spaces come as cursor moves.
            self.assertIn("publishedversion7", re.sub(r"\s", "", shown))
            self.assertEqual(digest(inst.network_host), digest(self.work / "v7.mde"))


class PublishUnderLoadTests(AdminTestCase):
    """Launchers started again and again while 200 MB masters are
    published, by zelmora-admin.exe and by the native tool as a file server
    would: every start installs the old master or the new one, whole, or
    keeps its own copy; never anything else. ZELMORA_PUBLISH_DRAW repeats a
    run's pauses."""

    MB = 200
    STARTS = 10

    def test_every_start_installs_a_whole_master(self):
        with self.install(local=dict(ver="1"),
                          network=dict(ver="2", filler_mb=self.MB)) as inst:
            work = self.bench.host_path(WORK_WIN)
            shutil.rmtree(work, ignore_errors=True)
            work.mkdir(parents=True)
            self.addCleanup(shutil.rmtree, work, True)
            admin_exe = self.install_admin(WORK_WIN)
            make_database(work / "v3.mde", ver="3", filler_mb=self.MB)
            shutil.copyfile(inst.network_host, work / "v2.mde")
            draw = int(os.environ.get("ZELMORA_PUBLISH_DRAW", time.time_ns() % 1000003))
            small_old = inst.local_host.read_bytes()
            masters = {digest(inst.network_host): "2", digest(work / "v3.mde"): "3"}
            local_old = digest(inst.local_host)

            stop = threading.Event()
            changes, failures = [], []

            def publisher():
                # The two masters published in turn, each a copy of 200 MB,
                # by the two builds of the tool in turn, with pauses of
                # varied length so that starts meet every stage.
                rng = random.Random(draw)
                for n in itertools.count():
                    name = ("v3.mde", "v2.mde")[n % 2]
                    if n % 4 < 2:
                        run = self.admin(admin_exe, "publish", WORK_WIN + "\\" + name,
                                         NETWORK_FOLDER, "--force", "--wait", "60")
                    else:
                        run = self.native_admin("publish", str(work / name),
                                                str(inst.network_dir), "--force",
                                                "--wait", "60")
                    (changes if run.status == 0 else failures).append(run)
                    if stop.is_set():
                        return
                    time.sleep(rng.uniform(0.0, 1.0))

            thread = threading.Thread(target=publisher)
            thread.start()
            outcomes = []
            try:
                for start in range(self.STARTS):
                    # Access lets go of the local copy before it is reset.
                    inst.standin.stop()
                    inst.standin.reset()
                    inst.local_host.write_bytes(small_old)
                    result = self.run_launcher(inst, press="OK,No")
                    local = digest(inst.local_host)
                    outcomes.append(masters.get(local, "kept" if local == local_old
                                                else "DAMAGED"))
                    self.assertNotEqual(outcomes[-1], "DAMAGED",
                                        "start %d left a local copy that is neither "
                                        "master" % (start + 1))
                    self.assertFalse(inst.leftover_host.exists())
                    if outcomes[-1] != "kept":
                        self.assertIsNotNone(inst.standin.wait_started(),
                                             "Access was not started")
            finally:
                stop.set()
                thread.join(timeout=600)
            print("publish under load (draw %d): starts installed %s; %d publishes, "
                  "%d failed" % (draw, ", ".join(outcomes), len(changes), len(failures)),
                  file=sys.stderr, flush=True)
            self.assertEqual(failures, [])
            self.assertGreaterEqual(len(changes), 2)
            self.assertIn(digest(inst.network_host), masters)
            self.assertEqual(sorted(p.name for p in inst.network_dir.iterdir()),
                             sorted([FOLDER_LOCK, "zelmora.mde", "zelmora.mde.digest",
                                     "zelmora.mde.previous"]))


if __name__ == "__main__":
    main()
