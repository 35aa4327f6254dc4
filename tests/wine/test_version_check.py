"""End-to-end checks of the version check, the update of the local copy and
the report, through the real zelmora.exe under Wine.

Run one group:  python3 tests/wine/test_version_check.py VersionComparisonTests
Settings come from the environment (ctest sets them): ZELMORA_WIN32_DIR,
ZELMORA_ADMIN, ZELMORA_BENCH_DIR as for test_launcher.py, and
ZELMORA_JETWRITE, the native jetwrite that writes the database copies.
Exit status 77 means every selected test was skipped.

Failure texts pass through `redact`: the Access command line carries the
workgroup file name, user name and password.
"""

import random
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from installation import WORKGROUP_CONTENT  # noqa: E402
from test_launcher import TITLE, LauncherTestCase, main  # noqa: E402
import test_launcher  # noqa: E402
from version_setup import (NETWORK_DB, NETWORK_FOLDER, LocaleTexts,  # noqa: E402
                           VersionInstallation, digest, make_database, set_settings)

M5 = "توجد نسخة اخرى من المنظومة قيد التشغيل"
NOTICE_FLAGS = 0x40 | 0x80000 | 0x100000  # information icon, right, RTL reading
SEPARATOR = "-" * 30
REPORT_ARG = ["/report"]
ANY_ERROR = object()  # an "Error = " line that must name some failure

setUpModule = test_launcher.setUpModule
tearDownModule = test_launcher.tearDownModule


def notice_text(local_ver, local_date, net_ver, net_date):
    return ("عثر البرنامج على نسخة جديدة من المنظومة\r\n\r\n"
            "النسخة الحالية رقم " + local_ver + " بتاريخ " + local_date + "\r\n"
            "النسخة الجديدة رقم " + net_ver + " بتاريخ " + net_date + "\r\n\r\n"
            "سوف يتم تحديث النسخة الان")


class VersionTestCase(LauncherTestCase):
    """Expected texts and the checks every scenario shares."""

    @classmethod
    def setUpClass(cls):
        cls.locale = LocaleTexts(test_launcher.bench)

    @property
    def bench(self):
        return test_launcher.bench

    @property
    def secrets(self):
        return test_launcher.secrets

    def install(self, **options):
        return VersionInstallation(self.bench, self.secrets, **options)

    def run_launcher(self, inst, args=(), press="OK"):
        """One run of zelmora.exe; `press` is the dialog answerer's script.
        Runs that show the notice and nothing after it use "OK,No": a
        question from the shell after the notice is then declined and shows
        up as an extra box instead of a run that never ends."""
        return self.bench.run_windows(inst.launcher, args=list(args), press=press,
                                      list_processes=True)

    def expected_report(self, inst, local_ver, net_ver, new, error="", brn="",
                        net_path=NETWORK_DB):
        return [
            "Local Path=" + inst.local_database,
            "Net Path=" + net_path,
            SEPARATOR,
            "Local Version=" + self.locale.number(local_ver),
            "Net Version=" + self.locale.number(net_ver),
            SEPARATOR,
            "New=" + ("Y" if new else "N"),
            SEPARATOR,
            error if error is ANY_ERROR else "Error = " + error,
            SEPARATOR,
            "Reg Path = HKEY_CURRENT_USER\\SOFTWARE\\ZAV\\",
            "Reg Brn = " + brn,
            SEPARATOR,
            "System Path = C:\\windows\\system32",
            "ZavFile = %d" % len(WORKGROUP_CONTENT),
        ]

    def assert_report(self, text, expected):
        lines = text.split("\r\n")
        shown = "\n".join("    " + self.redact(line) for line in lines)
        self.assertEqual(len(lines), len(expected), "report lines:\n" + shown)
        for number, (line, wanted) in enumerate(zip(lines, expected), 1):
            if wanted is ANY_ERROR:
                self.assertTrue(line.startswith("Error = ") and line[len("Error = "):].strip(),
                                "line %d should name the failure:\n%s" % (number, shown))
            else:
                self.assertEqual(line, wanted, "line %d of the report:\n%s" % (number, shown))
        self.assertFalse(self.secrets.contains_any(text), "the report shows a secret")

    def assert_boxes(self, result, expected):
        """`expected`: (text or a checking function, flags) per box, in order;
        every box has the application's title and was answered."""
        boxes = result.message_boxes()
        detail = "message boxes seen:\n" + self.describe_boxes(result)
        self.assertEqual(len(boxes), len(expected), detail)
        for (title, text, flags, _), dialog, (wanted, wanted_flags) in zip(
                boxes, result.dialogs, expected):
            self.assertEqual(title, TITLE, detail)
            if callable(wanted):
                wanted(text)
            else:
                self.assertEqual(text, wanted, detail)
            self.assertEqual(flags, wanted_flags, "type flags\n" + detail)
            self.assertTrue(dialog["pressed"], "a box stayed open\n" + detail)

    def assert_local_copy(self, inst, expected_digest, what):
        self.assertEqual(digest(inst.local_host), expected_digest,
                         "the local copy is not the %s" % what)
        self.assertFalse(inst.leftover_host.exists(),
                         "a zelmora.mde_ was left beside the local copy")

    def assert_launch_of_local_copy(self, inst, result):
        """Access got the local-mode command line, holds the local copy, and
        the launcher has ended."""
        line = inst.standin.wait_started()
        self.assertIsNotNone(line, "the Access stand-in was not started")
        self.assert_same_line(line, inst.expected_command_line())
        self.assertEqual(inst.standin.open_result(), "held " + inst.local_database,
                         "Access does not hold the local copy")
        self.assertNotIn("zelmora.exe", result.processes_after,
                         "the launcher is still running after the launch")

    def assert_new_flag(self, inst, updated):
        self.assertEqual(inst.setting("New"), "Y" if updated else None,
                         "registry value New after the run")


class VersionComparisonTests(VersionTestCase):
    """Versions read from "msysver" compare as numbers; a greater network
    version is announced, copied over the local one and then launched."""

    # (case, local "ver", local date, network "ver", network date, local
    #  number, network number, update expected, Error line)
    CASES = (
        ("equal", "5", "2024-03-01", "5", "2024-03-01", 5, 5, False, ""),
        ("network newer", "5", "2024-03-01", "6", "2024-03-05 14:30:00", 5, 6, True, ""),
        ("10 against 9", "9", "2023-12-31", "10", "2024-01-15", 9, 10, True, ""),
        ("network lower", "7", "2024-02-01", "6", "2024-01-01", 7, 6, False, ""),
        ("2.5 and a letter against 2", "2", "2024-01-01", "2.5ب", "2024-02-02", 2, 2.5,
         True, ""),
        ("empty local text", "", "2024-01-01", "1", "2024-01-02", 0, 1, True, ""),
        ("null local version", None, None, "1", "2024-01-02", 0, 1, True, ""),
        ("decimals equal", "3.50", "2024-01-01", "3.5", "2024-01-01", 3.5, 3.5, False, ""),
        ("empty local table", (), None, "4", "2024-04-04", 0, 4, True, ANY_ERROR),
    )

    # Versions kept in a number column: (case, column type, local, network,
    # update expected).
    NUMBER_COLUMNS = (
        ("double", "double", 9, 10.5, True),
        ("long integer", "long", 12, 12, False),
    )

    def test_compare_and_update(self):
        cases = [case + ("text",) for case in self.CASES] + [
            (name, str(local), "2024-01-01", str(net), "2024-02-01", local, net, update,
             "", column) for name, column, local, net, update in self.NUMBER_COLUMNS]
        for (name, local_ver, local_date, net_ver, net_date, local_number,
             net_number, update, error, column) in cases:
            with self.subTest(name):
                with self.install(local=dict(ver=local_ver, ver_date=local_date,
                                             ver_type=column),
                                  network=dict(ver=net_ver, ver_date=net_date,
                                               ver_type=column),
                                  maker={"BRN": "12"}) as inst:
                    old, new = digest(inst.local_host), digest(inst.network_host)
                    self.assertNotEqual(old, new)
                    result = self.run_launcher(inst, REPORT_ARG)
                    report = self.expected_report(inst, local_number, net_number, update,
                                                  error=error, brn="12")
                    expected = [(lambda text: self.assert_report(text, report), 0)]
                    if update:
                        notice = notice_text(self.locale.number(local_number),
                                             self.locale.date(local_date),
                                             self.locale.number(net_number),
                                             self.locale.date(net_date))
                        expected.insert(0, (notice, NOTICE_FLAGS))
                    self.assert_boxes(result, expected)
                    self.assert_local_copy(inst, new if update else old,
                                           "network copy" if update else "old one")
                    self.assert_new_flag(inst, update)
                    self.assert_launch_of_local_copy(inst, result)


    # Copies as an application has them: 400 forms, reports, macros, modules
    # and queries ahead of "msysver" in the catalog, every other catalog
    # entry and the version's own row moved to other pages.
    APPLICATION = dict(catalog_entries=400, moved=("MSysObjects", "msysver"))

    def test_version_behind_hundreds_of_catalog_entries(self):
        for name, local_ver, net_ver, update in (("network newer", "3", "4", True),
                                                 ("equal", "4", "4", False)):
            with self.subTest(name):
                with self.install(local=dict(ver=local_ver, **self.APPLICATION),
                                  network=dict(ver=net_ver, **self.APPLICATION)) as inst:
                    old, new = digest(inst.local_host), digest(inst.network_host)
                    result = self.run_launcher(inst, REPORT_ARG)
                    report = self.expected_report(inst, int(local_ver), int(net_ver), update)
                    expected = [(lambda text: self.assert_report(text, report), 0)]
                    if update:
                        date = self.locale.date("2024-03-01")
                        expected.insert(0, (notice_text(local_ver, date, net_ver, date),
                                            NOTICE_FLAGS))
                    self.assert_boxes(result, expected)
                    self.assert_local_copy(inst, new if update else old,
                                           "network copy" if update else "old one")
                    self.assert_launch_of_local_copy(inst, result)


class NetworkCopyProblemTests(VersionTestCase):
    """A network copy that cannot be read leaves the local copy alone and
    says why in the report."""

    # (case, "pat", network copy)
    CASES = (
        ("folder missing", r"N:\no-such-folder\zelmora.mde", dict(ver="9")),
        ("drive not mapped", r"Q:\zelmora-net\zelmora.mde", dict(ver="9")),
        ("no version table", NETWORK_DB, dict(ver="9", table="versions")),
        ("not a database", NETWORK_DB, b"not a database\r\n" * 512),
    )

    def test_no_update_and_error_reported(self):
        for name, pat, network in self.CASES:
            with self.subTest(name):
                with self.install(local=dict(ver="3"), network=network,
                                  settings={"pat": pat}) as inst:
                    old = digest(inst.local_host)
                    result = self.run_launcher(inst, REPORT_ARG)
                    net_path = pat[:pat.rindex("\\") + 1] + "zelmora.mde"
                    report = self.expected_report(inst, 3, 0, False, error=ANY_ERROR,
                                                  net_path=net_path)
                    self.assert_boxes(result, [(lambda t: self.assert_report(t, report), 0)])
                    self.assert_local_copy(inst, old, "old one")
                    self.assert_new_flag(inst, False)
                    self.assert_launch_of_local_copy(inst, result)


class NetPathTests(VersionTestCase):
    """Only the folder of "pat" counts; the file looked for there is always
    zelmora.mde."""

    # (case, installation options, "pat"; None for the network copy itself)
    WITH_FOLDER = (
        ("pat naming another file", {}, NETWORK_FOLDER + r"\other.mdb"),
        ("pat naming the folder only", {}, NETWORK_FOLDER + "\\"),
        ("folders with spaces", dict(install=r"C:\Program Files\Zelmora Test",
                                     network_folder=r"N:\zelmora net"), None),
    )

    def test_folder_of_pat_is_used(self):
        for name, options, pat in self.WITH_FOLDER:
            with self.subTest(name):
                settings = None if pat is None else {"pat": pat}
                with self.install(local=dict(ver="1"), network=dict(ver="2"),
                                  settings=settings, **options) as inst:
                    new = digest(inst.network_host)
                    result = self.run_launcher(inst, REPORT_ARG)
                    report = self.expected_report(inst, 1, 2, True,
                                                  net_path=inst.network_database)
                    self.assert_boxes(result, [
                        (notice_text("1", self.locale.date("2024-03-01"), "2",
                                     self.locale.date("2024-03-01")), NOTICE_FLAGS),
                        (lambda t: self.assert_report(t, report), 0)])
                    self.assert_local_copy(inst, new, "network copy")
                    self.assert_launch_of_local_copy(inst, result)

    # (case, settings): no folder, so the bare relative name is looked up
    # in the launcher's working folder, where there is no copy.
    WITHOUT_FOLDER = (
        ("no backslash", {"pat": "zelmora.mde"}),
        ("another bare name", {"pat": "N:zelmora.mde"}),
        ("no pat at all", {}),
    )

    def test_pat_without_backslash(self):
        for name, settings in self.WITHOUT_FOLDER:
            with self.subTest(name):
                with self.install(local=dict(ver="1"), network=dict(ver="2"),
                                  settings=settings) as inst:
                    old = digest(inst.local_host)
                    result = self.run_launcher(inst, REPORT_ARG)
                    report = self.expected_report(inst, 1, 0, False, error=ANY_ERROR,
                                                  net_path="zelmora.mde")
                    self.assert_boxes(result, [(lambda t: self.assert_report(t, report), 0)])
                    self.assert_local_copy(inst, old, "old one")


class LocalCopyTests(VersionTestCase):
    """The local copy: fetched when missing, a leftover of an interrupted
    update swept away, and a copy in use refused with M5."""

    def test_missing_local_copy_is_fetched(self):
        with self.install(local=None, network=dict(ver="3", ver_date="2024-05-06")) as inst:
            new = digest(inst.network_host)
            result = self.run_launcher(inst, REPORT_ARG)
            # The failed open of the missing copy is the last failure seen.
            report = self.expected_report(inst, 0, 3, True, error=ANY_ERROR)
            self.assert_boxes(result, [
                (notice_text("0", "", "3", self.locale.date("2024-05-06")), NOTICE_FLAGS),
                (lambda t: self.assert_report(t, report), 0)])
            self.assert_local_copy(inst, new, "network copy")
            self.assert_new_flag(inst, True)
            self.assert_launch_of_local_copy(inst, result)

    # (case, leftover bytes, attributes given to it)
    LEFTOVERS = (
        ("partial database", None, None),
        ("garbage", b"half a copy", None),
        ("read-only garbage", b"half a copy", "+r"),
    )

    def test_leftover_is_removed_and_update_succeeds(self):
        for name, content, attributes in self.LEFTOVERS:
            with self.subTest(name):
                with self.install(local=dict(ver="1"), network=dict(ver="2")) as inst:
                    new = digest(inst.network_host)
                    leftover = (content if content is not None
                                else inst.network_host.read_bytes()[:8192])
                    inst.leftover_host.write_bytes(leftover)
                    if attributes:
                        self.bench.set_attributes(inst.local_database + "_", attributes)
                    result = self.run_launcher(inst, press="OK,No")
                    # The notice and nothing else: no question from the shell.
                    self.assert_boxes(result, [(notice_text(
                        "1", self.locale.date("2024-03-01"), "2",
                        self.locale.date("2024-03-01")), NOTICE_FLAGS)])
                    self.assert_local_copy(inst, new, "network copy")
                    self.assert_new_flag(inst, True)

    # A local copy damaged outside the launcher, made from the old one:
    # (case, the damaged bytes). Jet files grow by whole pages, so a copy
    # cut within a page is known to be cut short.
    DAMAGE = (
        ("truncated", lambda old: old[:len(old) // 2 - 100]),
        ("zeroed", lambda old: bytes(len(old))),
        ("noise", lambda old: random.Random(len(old)).randbytes(len(old))),
    )

    def test_damaged_local_copy_reads_as_version_0_and_heals(self):
        for name, damage in self.DAMAGE:
            with self.subTest(name):
                # Equal versions: only the damage can bring the copy in.
                with self.install(local=dict(ver="3"), network=dict(ver="3")) as inst:
                    inst.local_host.write_bytes(damage(inst.local_host.read_bytes()))
                    new = digest(inst.network_host)
                    result = self.run_launcher(inst, REPORT_ARG)
                    report = self.expected_report(inst, 0, 3, True, error=ANY_ERROR)
                    self.assert_boxes(result, [
                        (notice_text("0", "", "3", self.locale.date("2024-03-01")),
                         NOTICE_FLAGS),
                        (lambda t: self.assert_report(t, report), 0)])
                    self.assert_local_copy(inst, new, "network copy")
                    self.assert_new_flag(inst, True)
                    self.assert_launch_of_local_copy(inst, result)

    # Leftovers the launcher cannot sweep away: (case, how it is made).
    STUBBORN_LEFTOVERS = (
        ("a folder of that name", "folder"),
        ("held open by another process", "held"),
    )

    def test_update_that_cannot_proceed_keeps_the_old_copy(self):
        for name, kind in self.STUBBORN_LEFTOVERS:
            with self.subTest(name):
                with self.install(local=dict(ver="1"), network=dict(ver="2")) as inst:
                    old = digest(inst.local_host)
                    holder = None
                    if kind == "folder":
                        inst.leftover_host.mkdir()
                        (inst.leftover_host / "inside.txt").write_text("x")
                    else:
                        inst.leftover_host.write_bytes(b"half a copy")
                        holder = self.bench.hold_file(inst.local_database + "_")
                    try:
                        result = self.run_launcher(inst, REPORT_ARG)
                    finally:
                        if holder is not None:
                            holder.release()
                    report = self.expected_report(inst, 1, 2, False, error=ANY_ERROR)
                    self.assert_boxes(result, [
                        (notice_text("1", self.locale.date("2024-03-01"), "2",
                                     self.locale.date("2024-03-01")), NOTICE_FLAGS),
                        (lambda t: self.assert_report(t, report), 0)])
                    self.assertEqual(digest(inst.local_host), old,
                                     "the old local copy was not kept as it was")
                    self.assert_new_flag(inst, False)
                    # The workstation goes on with the copy it has.
                    self.assert_launch_of_local_copy(inst, result)

    # Attributes an administrator may give the network master; the shell's
    # copy carries them over, but the workstation's copy must stay a plain
    # file: found by the start (not hidden) and replaceable next time (not
    # read-only).
    MASTER_ATTRIBUTES = ("+r", "+h", "+r +h")

    def test_attributes_of_the_network_copy_do_not_stick(self):
        for attributes in self.MASTER_ATTRIBUTES:
            with self.subTest(attributes):
                with self.install(local=dict(ver="1"), network=dict(ver="2")) as inst:
                    self.bench.set_attributes(NETWORK_DB, attributes)
                    result = self.run_launcher(inst)
                    self.assert_boxes(result, [(notice_text(
                        "1", self.locale.date("2024-03-01"), "2",
                        self.locale.date("2024-03-01")), NOTICE_FLAGS)])
                    self.assert_local_copy(inst, digest(inst.network_host), "network copy")
                    self.assert_launch_of_local_copy(inst, result)
                    shown = self.bench.attributes(inst.local_database).upper()
                    self.assertNotIn("R", shown, "the local copy became read-only")
                    self.assertNotIn("H", shown, "the local copy became hidden")
                    # And the next version still comes in.
                    inst.standin.stop()
                    inst.standin.reset()
                    self.bench.set_attributes(NETWORK_DB, "-r")
                    make_database(inst.network_host, ver="3")
                    self.bench.set_attributes(NETWORK_DB, attributes)
                    result = self.run_launcher(inst)
                    self.assert_local_copy(inst, digest(inst.network_host), "third version")
                    self.assert_launch_of_local_copy(inst, result)

    HOLDERS = ("the Access stand-in", "another process")

    def test_local_copy_in_use_is_m5(self):
        for holder_kind in self.HOLDERS:
            with self.subTest(holder_kind):
                with self.install(local=dict(ver="5"), network=dict(ver="5")) as inst:
                    holder = None
                    if holder_kind == "the Access stand-in":
                        self.assert_launched(inst, self.run_launcher(inst))
                        first_start = (inst.standin.host_dir / "started.txt").read_bytes()
                    else:
                        holder = self.bench.hold_file(inst.local_database)
                    try:
                        # A newer network copy must not be fetched either,
                        # and a pending request must survive.
                        make_database(inst.network_host, ver="6")
                        request = {"OPE": "20240101", "OPE1": "1"}
                        set_settings(self.bench, request)
                        old = digest(inst.local_host)
                        result = self.run_launcher(inst, REPORT_ARG)
                        self.assert_boxes(result, [(M5, 0)])
                        self.assertFalse(result.dialogs[0]["icon"], "M5 shows an icon")
                        for name, value in request.items():
                            self.assertEqual(inst.setting(name), value,
                                             "the request value %s was touched" % name)
                        self.assert_local_copy(inst, old, "old one")
                        self.assert_new_flag(inst, False)
                        self.assertEqual(result.processes_after.count("msaccess.exe"),
                                         1 if holder is None else 0,
                                         "Access was started again")
                        if holder is None:
                            self.assertEqual(
                                (inst.standin.host_dir / "started.txt").read_bytes(),
                                first_start, "Access was started again")
                    finally:
                        if holder is not None:
                            holder.release()
                    # Once the copy is free, the next start clears the
                    # request it does not recognise and updates.
                    inst.standin.stop()
                    inst.standin.reset()
                    result = self.run_launcher(inst)
                    self.assertEqual(inst.setting("OPE"), None, "the request stayed")
                    self.assertEqual(digest(inst.local_host), digest(inst.network_host))
                    self.assertIsNotNone(inst.standin.wait_started(),
                                         "the start after M5 did not launch Access")


class VersionReportTests(VersionTestCase):
    """The report is shown only when the launcher has an argument; its
    lines are exact."""

    def test_report_lines_with_missing_brn(self):
        with self.install(local=dict(ver="4"), network=dict(ver="4")) as inst:
            result = self.run_launcher(inst, ["x"])
            report = self.expected_report(inst, 4, 4, False, brn="")
            self.assert_boxes(result, [(lambda t: self.assert_report(t, report), 0)])

    # (case, network version, boxes expected without an argument)
    WITHOUT_ARGUMENT = (
        ("equal versions", "4", 0),
        ("update", "5", 1),
    )

    def test_no_argument_no_report(self):
        for name, net_ver, boxes in self.WITHOUT_ARGUMENT:
            with self.subTest(name):
                with self.install(local=dict(ver="4"), network=dict(ver=net_ver),
                                  maker={"BRN": "7"}) as inst:
                    result = self.run_launcher(inst)
                    texts = [text for _, text, _, _ in result.message_boxes()]
                    self.assertEqual(len(texts), boxes,
                                     "message boxes seen:\n" + self.describe_boxes(result))
                    self.assertFalse([t for t in texts if t.startswith("Local Path=")],
                                     "the report was shown without an argument")
                    self.assertIsNotNone(inst.standin.wait_started(),
                                         "the Access stand-in was not started")


if __name__ == "__main__":
    main()
