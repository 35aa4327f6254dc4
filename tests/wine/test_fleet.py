"""The administrator runs the fleet from the share, under Wine: start records
written by the real zelmora.exe into the network folder's `starts` folder,
`zelmora-admin fleet` reading them (zelmora-admin.exe and the native tool a
file server runs), and `close` / `open` keeping starts out for maintenance.

Run one group:  python3 tests/wine/test_fleet.py FleetTests
Settings come from the environment as for test_version_check.py. The
session runs as on the workstations, in the locale ar_SA.UTF-8 (ANSI code
page 1256), so Arabic computer and user names make readable file names.

Wine answers the computer name from the registry and the user name from the
host's USER: one prefix plays many workstations and users. Failure texts
pass through `redact`; record files are checked for the secrets byte for
byte.
"""

import datetime
import json
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench import Bench, BenchError, reg_file  # noqa: E402
from bench_secrets import Secrets  # noqa: E402
from installation import BIDI_KEY, WORKGROUP_CONTENT  # noqa: E402
from test_admin_side import ADMIN_NAME, AdminTestCase, today_code  # noqa: E402
from test_launcher import M1, M2, TITLE, main  # noqa: E402
import test_launcher  # noqa: E402
from test_version_check import NOTICE_FLAGS  # noqa: E402
from version_setup import NETWORK_DB, NETWORK_FOLDER, digest, make_database, set_settings  # noqa: E402

ARABIC_LOCALE = "ar_SA.UTF-8"
COMPUTER_NAME_KEYS = (
    r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\ComputerName\ActiveComputerName",
    r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\ComputerName\ComputerName",
)
# The box of a closure: the administrator's text, then when it opens again.
CLOSURE_FLAGS = 0x40 | 0x80000 | 0x100000
REOPENS = "يعاد فتح المنظومة في "
CLOSED_UNREADABLE = "المنظومة مغلقة حاليا للصيانة، يرجى المحاولة لاحقا"
# "Closed for the stock count" / "back tomorrow".
CLOSURE_TEXT = "المنظومة مغلقة للجرد\nنعود غدا"
CLOSURE_BOX = "المنظومة مغلقة للجرد\r\nنعود غدا"
ARABIC_USER = "أحمد"  # Ahmad


def setUpModule():
    secrets = Secrets(test_launcher.WIN32_DIR, test_launcher.ADMIN)
    bench = Bench(test_launcher.BENCH_DIR, test_launcher.WIN32_DIR, locale=ARABIC_LOCALE,
                  log=lambda text: print(text, file=sys.stderr, flush=True))
    bench.__enter__()
    test_launcher.bench, test_launcher.secrets = bench, secrets
    bench.host_path(r"C:\windows\system32" + "\\" + secrets.workgroup).unlink(missing_ok=True)
    tools = bench.host_path(bench.TOOLS_WIN)
    shutil.copyfile(test_launcher.WIN32_DIR / ADMIN_NAME, tools / ADMIN_NAME)


tearDownModule = test_launcher.tearDownModule


class FleetTestCase(AdminTestCase):
    """A network folder with a `starts` folder, starts that play any
    workstation and user, and both builds of the admin tool."""

    ADMIN_EXE = test_launcher.Bench.TOOLS_WIN + "\\" + ADMIN_NAME

    def starts_dir(self, inst):
        return inst.network_dir / "starts"

    def prepare_starts(self, inst):
        self.starts_dir(inst).mkdir()

    def start(self, inst, user="staff", press="OK", relay=False, env=None):
        """One start of zelmora.exe as `user`, after Access let go of the
        last one's copy."""
        inst.standin.stop()
        inst.standin.reset()
        extra = {"USER": user}
        extra.update(env or {})
        return self.bench.run_windows(inst.launcher, press=press, relay=relay,
                                      env_extra=extra, list_processes=False)

    def set_computer_name(self, name):
        self.bench.reg_import(reg_file([(key, {"ComputerName": name})
                                        for key in COMPUTER_NAME_KEYS]))

    def computer(self):
        return self.bench.reg_values(COMPUTER_NAME_KEYS[0])["ComputerName"]

    def keep_computer_name(self):
        """Puts the prefix's own computer name back when the test ends."""
        saved = [self.bench.reg_values(key).get("ComputerName") for key in COMPUTER_NAME_KEYS]
        if None in saved:
            raise BenchError("the prefix has no computer name to put back")
        self.addCleanup(lambda: self.bench.reg_import(reg_file(
            [(key, {"ComputerName": name}) for key, name in zip(COMPUTER_NAME_KEYS, saved)])))

    def record(self, inst, computer, user="staff"):
        """The record of one workstation and user, as {name: value}; the
        file holds no secret."""
        path = self.starts_dir(inst) / ("%s@%s.txt" % (computer, user))
        self.assertTrue(path.exists(), "no record %s; the folder holds %s"
                        % (path.name, sorted(p.name for p in self.starts_dir(inst).iterdir())))
        raw = path.read_bytes()
        self.assert_no_secret(raw)
        lines = raw.decode("utf-8").split("\r\n")
        self.assertEqual(lines[0], "zelmora start record 1")
        return dict(line.split("=", 1) for line in lines[1:] if line)

    def assert_no_secret(self, raw):
        for value in (self.secrets.workgroup, self.secrets.user, self.secrets.password):
            for encoding in ("utf-8", "cp1256"):
                self.assertNotIn(value.encode(encoding), raw, "a record holds a secret")

    def fleet(self, inst, *options):
        """`fleet --json` from zelmora-admin.exe and from the native tool,
        which must agree; returns the object."""
        windows = self.admin(self.ADMIN_EXE, "fleet", NETWORK_FOLDER, "--json", *options)
        self.assertEqual((windows.status, windows.err), (0, ""), windows)
        native = self.native_admin("fleet", str(inst.network_dir), "--json", *options)
        self.assertEqual((native.status, native.err), (0, ""), native)
        shown, hosted = json.loads(windows.out), json.loads(native.out)
        # The master's date is rendered alike; nothing else may differ.
        self.assertEqual(shown, hosted)
        return shown

    def closure_box(self, result, text):
        boxes = result.message_boxes()
        detail = "message boxes seen:\n" + self.describe_boxes(result)
        self.assertEqual([(title, shown) for title, shown, _, _ in boxes], [(TITLE, text)],
                         detail)
        self.assertEqual(boxes[0][2], CLOSURE_FLAGS, "type flags\n" + detail)


class FleetTests(FleetTestCase):
    """Twenty workstations start with an update due, some ending at M1 or
    M2, one twice; fleet then lists each once with its last outcome and
    flags, in both builds."""

    def test_twenty_workstations(self):
        self.keep_computer_name()
        names = ["WS-%02d" % n for n in range(1, 19)] + ["حاسوب-19", "حاسوب-20"]
        m1, m2 = {"WS-05", "WS-11"}, {"WS-08"}
        with self.install(local=dict(ver="3"), network=dict(ver="4")) as inst:
            self.prepare_starts(inst)
            old = inst.local_host.read_bytes()
            workgroup = self.bench.host_path(inst.workgroup_path)
            # WS-03 first fails, then starts: its last start counts.
            plan = [("WS-03", "staff", m1 | {"WS-03"})] + [
                (name, ARABIC_USER if name == "حاسوب-20" else "staff", m1) for name in names]
            for name, user, failing in plan:
                with self.subTest(name):
                    self.set_computer_name(name)
                    inst.local_host.write_bytes(old)
                    if name in failing:
                        workgroup.unlink()
                    if name in m2:
                        self.bench.clean_access_registration()
                    try:
                        result = self.start(inst, user=user)
                    finally:
                        if not workgroup.exists():
                            workgroup.write_bytes(WORKGROUP_CONTENT)
                        if name in m2:
                            self.bench.register_access({BIDI_KEY: {"Path": inst.standin_path}})
                    texts = [text for _, text, _, _ in result.message_boxes()]
                    expected = ("m1" if name in failing else "m2" if name in m2 else "updated")
                    if expected == "updated":
                        self.assertEqual(len(texts), 1, texts)  # the notice
                        self.assertIsNotNone(inst.standin.wait_started(), "no Access")
                    else:
                        self.assertEqual(texts, [M1 if expected == "m1" else M2])
                    record = self.record(inst, name, user)
                    self.assertEqual((record["computer"], record["user"], record["outcome"]),
                                     (name, user, expected))
                    if expected == "updated":
                        self.assertEqual((record["local_before"], record["local_after"],
                                          record["network"]), ("3", "4", "4"))

            # Files that are no record are listed, never in the way.
            (self.starts_dir(inst) / "notes.txt").write_text("ملاحظات\r\n", encoding="utf-8")
            (self.starts_dir(inst) / "PC-99@x.txt").write_bytes(b"")
            # A new master: every workstation that updated is now behind.
            make_database(self.bench.host_path(r"C:\ZelmoraBench\scratch\v5.mde"), ver="5")
            run = self.native_admin("publish", str(self.bench.host_path(
                r"C:\ZelmoraBench\scratch\v5.mde")), str(inst.network_dir))
            self.assertEqual(run.status, 0, run)

            view = self.fleet(inst)
            self.assertEqual(view["master"]["version"], 5)
            self.assertIsNone(view["closed"])
            self.assertEqual(sorted(view["unreadable"]), ["PC-99@x.txt", "notes.txt"])
            listed = [w["computer"] for w in view["workstations"]]
            self.assertEqual(sorted(listed), sorted(names), "each workstation once")
            failing = m1 | m2
            # The ones that need attention first: failing, then behind.
            self.assertEqual(set(listed[:len(failing)]), failing)
            for entry in view["workstations"]:
                name = entry["computer"]
                with self.subTest(name):
                    self.assertEqual(set(entry), {"computer", "user", "time", "local_version",
                                                  "net_version", "outcome", "error",
                                                  "offline_starts", "offline_last", "behind",
                                                  "failing", "stale"})
                    # Every start reached the share.
                    self.assertEqual((entry["offline_starts"], entry["offline_last"]),
                                     (0, None))
                    self.assertEqual(entry["user"],
                                     ARABIC_USER if name == "حاسوب-20" else "staff")
                    self.assertFalse(entry["stale"])
                    if name in failing:
                        self.assertEqual((entry["outcome"], entry["failing"], entry["behind"],
                                          entry["local_version"]),
                                         ("m1" if name in m1 else "m2", True, False, None))
                    else:
                        self.assertEqual((entry["outcome"], entry["failing"], entry["behind"],
                                          entry["local_version"], entry["net_version"]),
                                         ("updated", False, True, 4, 4))
            text = self.admin(self.ADMIN_EXE, "fleet", NETWORK_FOLDER)
            self.assertEqual(text.status, 0, text)
            self.assertEqual(text.out.splitlines()[0],
                             "20 workstations: 0 on the master's version 5, 17 behind it, "
                             "3 failing, 0 not started for 7 days")
            self.assertIn("حاسوب-20", text.out)


class StartRecordShareTests(FleetTestCase):
    """Records are opt-in and never change a start: without `starts` the
    share is left as it was; a `starts` that is a file or cannot be written
    makes every start as without it. A record holds its time's offset and
    no secret, also for the strict phase's failure."""

    def share(self, inst):
        """Every entry under the network folder with its digest."""
        root = inst.network_dir
        return {str(p.relative_to(root)): (digest(p) if p.is_file() else "folder")
                for p in sorted(root.rglob("*"))}

    def test_without_starts_the_share_is_unchanged(self):
        with self.install(local=dict(ver="3"), network=dict(ver="4")) as inst:
            before = self.share(inst)
            result = self.start(inst)
            self.assertEqual(len(result.message_boxes()), 1, "the notice")
            self.assertIsNotNone(inst.standin.wait_started(), "no Access")
            self.assertEqual(self.share(inst), before)

    def test_starts_a_file_or_not_writable(self):
        with self.install(local=dict(ver="3"), network=dict(ver="3")) as inst:
            starts = self.starts_dir(inst)
            starts.write_bytes(b"not a folder\r\n")
            before = self.share(inst)
            self.start(inst)
            self.assertIsNotNone(inst.standin.wait_started(), "no Access")
            self.assertEqual(self.share(inst), before)

            starts.unlink()
            starts.mkdir()
            how = make_unwritable(starts)
            if how is None:
                self.skipTest("this machine can make no folder unwritable for root "
                              "(neither chattr +i nor a read-only bind mount)")
            try:
                result = self.start(inst)
                self.assertEqual(result.message_boxes(), [])
                self.assertIsNotNone(inst.standin.wait_started(), "no Access")
                self.assertEqual(list(starts.iterdir()), [])
            finally:
                how()

    def test_offset_failure_and_no_secret(self):
        with self.install(local=dict(ver="3"), network=dict(ver="3")) as inst:
            self.prepare_starts(inst)
            self.start(inst, env={"TZ": "Asia/Riyadh"})
            record = self.record(inst, self.computer(), "staff")
            self.assertTrue(record["time"].endswith(" +03:00"), record["time"])
            self.assertEqual(record["outcome"], "started")

            holder = self.bench.hold_file(inst.workgroup_path)
            try:
                result = self.start(inst)
            finally:
                holder.release()
            self.assertEqual(len(result.message_boxes()), 1)
            record = self.record(inst, self.computer(), "staff")
            self.assertEqual(record["outcome"], "failed")
            self.assertTrue(record["error"].startswith("Error 32: "), record["error"])
            self.assertEqual(record["local_after"], "")



def make_unwritable(folder):
    """Makes `folder` refuse new files even to root; returns what undoes
    it, or None when this machine allows neither way."""
    def run(*args):
        return subprocess.run(list(args), stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=60).returncode == 0
    if run("chattr", "+i", str(folder)):
        return lambda: run("chattr", "-i", str(folder))
    if run("mount", "--bind", str(folder), str(folder)):
        if run("mount", "-o", "remount,ro,bind", str(folder)):
            return lambda: run("umount", str(folder))
        run("umount", str(folder))
    return None


class ClosureTests(FleetTestCase):
    """close and open: a closed start shows the message and changes
    nothing; today's request is still served; an expired or damaged
    closure; what status and fleet say."""

    def until(self, minutes):
        moment = datetime.datetime.now() + datetime.timedelta(minutes=minutes)
        return moment.strftime("%Y-%m-%d %H:%M")

    def test_closed_start_request_and_open(self):
        with self.install(local=dict(ver="3"), network=dict(ver="4")) as inst:
            self.prepare_starts(inst)
            admin_exe = self.install_admin(inst.install)
            until = self.until(24 * 60)
            run = self.admin(self.ADMIN_EXE, "close", NETWORK_FOLDER, "--message",
                             CLOSURE_TEXT, "--until", until)
            self.assertEqual((run.status, run.err), (0, ""), run)
            box = CLOSURE_BOX + "\r\n\r\n" + REOPENS + until
            # Yesterday's request stays: a closed start removes nothing.
            set_settings(self.bench, {"OPE": "0" * len(today_code(self)), "OPE1": "1"})
            workgroup = self.bench.host_path(inst.workgroup_path)
            before = (digest(workgroup), digest(inst.local_host))

            status = self.admin(admin_exe, "status", "--json")
            self.assertEqual(status.status, 0, status)
            predicted = json.loads(status.out)
            self.assertEqual(predicted["outcome"], "closed")
            self.assertEqual([m["text"] for m in predicted["messages"]], [box])
            self.assertEqual(predicted["closure"]["until"], until)

            result = self.start(inst, relay=True)
            self.closure_box(result, box)
            self.assertIsNone(inst.standin.wait_started(1), "Access was started")
            self.assertEqual((digest(workgroup), digest(inst.local_host)), before,
                             "the header was restored or the copy updated")
            self.assertEqual((inst.setting("OPE1"), inst.setting("New")), ("1", None))
            self.assertEqual(self.record(inst, self.computer(), "staff")["outcome"], "closed")
            self.assertEqual(self.fleet(inst)["closed"],
                             {"message": CLOSURE_BOX, "until": until})

            # The administrator's own start, with today's request.
            set_settings(self.bench, {"OPE": today_code(self), "OPE1": "1"})
            result = self.start(inst)
            line = inst.standin.wait_started()
            self.assertIsNotNone(line, "the request was not served")
            self.assertIn("  " + NETWORK_DB + " /excl  /wrkgrp ", line)
            self.assertIsNone(inst.setting("OPE"))
            record = self.record(inst, self.computer(), "staff")
            # Not held back, it is a start like any other, update included.
            self.assertEqual((record["outcome"], record["local_after"]), ("request", "4"))

            run = self.native_admin("open", str(inst.network_dir))
            self.assertEqual((run.status, run.out), (0, "opened: starts run as before\n"), run)
            result = self.start(inst)
            self.assertIsNotNone(inst.standin.wait_started(), "no Access after open")
            self.assertEqual(self.record(inst, self.computer(), "staff")["outcome"], "started")
            self.assertIsNone(self.fleet(inst)["closed"])

    def test_expired_and_damaged_closures(self):
        with self.install(local=dict(ver="3"), network=dict(ver="3")) as inst:
            self.prepare_starts(inst)
            admin_exe = self.install_admin(inst.install)
            passed = self.until(-2)
            run = self.native_admin("close", str(inst.network_dir), "--message", "x",
                                    "--until", passed)
            self.assertEqual(run.status, 0, run)
            self.assertIn("has passed", run.out)
            status = self.admin(admin_exe, "status")
            # One phrase in both.
            said = "closure expired at " + passed + ", it holds nothing back"
            self.assertIn("Closure:".ljust(20) + said, status.out)
            fleet = self.admin(self.ADMIN_EXE, "fleet", NETWORK_FOLDER)
            self.assertIn(said, fleet.out)
            result = self.start(inst)
            self.assertEqual(result.message_boxes(), [])
            self.assertIsNotNone(inst.standin.wait_started(), "an expired closure held back")

            (inst.network_dir / "zelmora.closed").write_bytes(b"\x00garbage")
            result = self.start(inst, relay=True)
            self.closure_box(result, CLOSED_UNREADABLE)
            self.assertIsNone(inst.standin.wait_started(1), "Access was started")
            self.assertEqual(self.fleet(inst)["closed"],
                             {"message": CLOSED_UNREADABLE, "until": None})


if __name__ == "__main__":
    main()
