"""End-to-end checks under Wine of the workgroup header restore, the
exclusive-open request and the registry commands of zelmora-admin.exe.

Run one group:  python3 tests/wine/test_header_request.py RequestTests
Settings come from the environment (ctest sets them):
  ZELMORA_WIN32_DIR  the win32 build (zelmora.exe, zelmora-admin.exe, helpers,
                     CMakeCache.txt with the installation's settings)
  ZELMORA_ADMIN      the native zelmora-admin (unmasks the secrets)
  ZELMORA_BENCH_DIR  where the bench keeps its prefix

Request codes come from the win32 zelmora-admin.exe, so the launcher and the
requester share one build's constants. Command lines hold secrets: they pass
through `redact` before they reach a failure message.
"""

import datetime
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench import Bench, BenchError, reg_file, bench_dir  # noqa: E402
from bench_secrets import Secrets, read_cache  # noqa: E402
from installation import Installation, quote_if_spaced  # noqa: E402
from test_launcher import main  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
WIN32_DIR = Path(os.environ.get("ZELMORA_WIN32_DIR", ROOT / "build" / "win32"))
ADMIN = Path(os.environ.get("ZELMORA_ADMIN", ROOT / "build" / "native" / "zelmora-admin"))
BENCH_DIR = bench_dir()
ADMIN_EXE = WIN32_DIR / "zelmora-admin.exe"

TITLE = "Zelmora"
M1 = "احد الملفات اللازمة لتشغيل المنظومة غير موجود"
M2 = "لتشغيل المنظومة بجهازك تحتاج الى تثبيت برنامج اكسس 97"
M5 = "توجد نسخة اخرى من المنظومة قيد التشغيل"
SETTINGS_KEY = r"HKEY_CURRENT_USER\SOFTWARE\ZAV\zelmora"
SYSTEM_FOLDER = r"C:\windows\system32"
NETWORK_DB = r"N:\net\zelmora.mde"
SHARING_VIOLATION = 32

bench = None
secrets = None


def setUpModule():
    global bench, secrets
    if not ADMIN_EXE.exists():
        raise BenchError("%s is missing: build the win32 preset first" % ADMIN_EXE)
    secrets = Secrets(WIN32_DIR, ADMIN)
    bench = Bench(BENCH_DIR, WIN32_DIR,
                  log=lambda text: print(text, file=sys.stderr, flush=True))
    bench.__enter__()
    # A run that was killed may have left these behind.
    bench.host_path(SYSTEM_FOLDER + "\\" + secrets.workgroup).unlink(missing_ok=True)
    clear_settings()


def tearDownModule():
    if bench is not None:
        try:
            clear_settings()
        finally:
            bench.close()


def clear_settings():
    bench.reg_import(reg_file([(SETTINGS_KEY, {"OPE": None, "OPE1": None,
                                               "Pat": None, "pat": None})]))


def expected_header():
    tail = read_cache(WIN32_DIR / "CMakeCache.txt")["ZELMORA_HEADER_TAIL"]
    return (b"\x00\x01\x00\x00" + b"Jet System DB  " + b"\x00" * 5
            + bytes.fromhex(tail))


def damaged_workgroup_file():
    """4 KB: a header that matches nothing of the block, then bytes that are
    easy to tell apart."""
    return b"\xee" * 100 + bytes((i * 7 + 3) & 0xFF for i in range(100, 4096))


class AdminRun:
    def __init__(self, status, out, err):
        self.status = status
        self.out = out
        self.err = err

    def __repr__(self):
        return "exit %s, out %r, err %r" % (self.status, self.out, self.err)


def admin(*args):
    """Runs the win32 zelmora-admin.exe under Wine, output through files."""
    _, out_host = bench.scratch("admin-out.txt")
    _, err_host = bench.scratch("admin-err.txt")
    try:
        status = bench.run_host(["wine", str(ADMIN_EXE)] + list(args), timeout=120,
                                what="zelmora-admin " + args[0],
                                stdout=out_host, stderr=err_host)
        # The Windows console's line ends are CR LF.
        return AdminRun(status,
                        out_host.read_bytes().decode("utf-8").replace("\r\n", "\n"),
                        err_host.read_bytes().decode("utf-8").replace("\r\n", "\n"))
    finally:
        out_host.unlink(missing_ok=True)
        err_host.unlink(missing_ok=True)


def exported_string(key, name):
    """The data of a string value as the Registry Editor exports it (UTF-16,
    so no code page stands between the test and the stored text)."""
    return bench.reg_values(key).get(name)


def request_code(date=None):
    run = admin("request-code", *([date.isoformat()] if date else []))
    if run.status != 0 or not run.out.endswith("\n") or run.out.count("\n") != 1:
        raise BenchError("zelmora-admin request-code failed: %r" % run)
    return run.out.rstrip("\r\n")


def request_command_line(access_path, database):
    """The request-mode command line: two spaces between the switches."""
    program = ('"%s"' % access_path.strip(" ")) if " " in access_path else access_path
    return (program + "  " + quote_if_spaced(database) + " /excl  /wrkgrp "
            + quote_if_spaced(SYSTEM_FOLDER + "\\" + secrets.workgroup)
            + " /user " + quote_if_spaced(secrets.user)
            + " /pwd " + quote_if_spaced(secrets.password))


class WineTestCase(unittest.TestCase):
    maxDiff = None

    def describe_boxes(self, result):
        return "\n".join("    title=%r text=%r" % (secrets.redact(title), secrets.redact(text))
                         for title, text, _, _ in result.message_boxes()) or "    (none)"

    def boxes(self, result):
        """(title, text) of each box, secrets replaced: safe to print."""
        return [(secrets.redact(title), secrets.redact(text))
                for title, text, _, _ in result.message_boxes()]

    def assert_no_boxes(self, result):
        if result.message_boxes():
            self.fail("unexpected message boxes:\n" + self.describe_boxes(result))

    def assert_started_with(self, inst, expected):
        actual = inst.standin.wait_started()
        self.assertIsNotNone(actual, "the Access stand-in was not started")
        if actual != expected:
            self.fail("command line differs\n  got:      [%s]\n  expected: [%s]"
                      % (secrets.redact(actual), secrets.redact(expected)))
        inst.standin.stop()
        inst.standin.reset()

    def assert_request_removed(self):
        for name in ("OPE", "OPE1"):
            self.assertIsNone(bench.reg_query(SETTINGS_KEY, name),
                              "%s is still in the settings" % name)


class HeaderRestoreTests(WineTestCase):
    """Step 3: the first 100 bytes of the workgroup file, in place."""

    def test_read_only_file_is_restored_in_place_once(self):
        with Installation(bench, secrets) as inst:
            host = bench.host_path(inst.workgroup_path)
            before = damaged_workgroup_file()
            host.write_bytes(before)
            bench.set_attributes(inst.workgroup_path, "+r")
            self.assertIn("R", bench.attributes(inst.workgroup_path).upper())

            result = inst.run()
            self.assert_no_boxes(result)
            self.assert_started_with(inst, inst.expected_command_line())
            after = host.read_bytes()
            self.assertEqual(len(after), len(before), "the file's length changed")
            self.assertEqual(after[:100], expected_header(), "the first 100 bytes")
            self.assertTrue(after[100:] == before[100:],
                            "bytes from offset 100 on were changed")
            flags = bench.attributes(inst.workgroup_path).upper()
            for flag in "RHS":
                self.assertNotIn(flag, flags, "attribute %s is still set" % flag)

            result = inst.run()
            self.assert_no_boxes(result)
            self.assert_started_with(inst, inst.expected_command_line())
            self.assertTrue(host.read_bytes() == after, "a second run changed the file")

    def test_file_held_without_sharing_is_reported_and_nothing_starts(self):
        with Installation(bench, secrets) as inst:
            host = bench.host_path(inst.workgroup_path)
            before = damaged_workgroup_file()
            host.write_bytes(before)
            holder = bench.hold_file(inst.workgroup_path)
            try:
                result = inst.run()
            finally:
                holder.release()
            boxes = result.message_boxes()
            self.assertEqual(len(boxes), 1, self.describe_boxes(result))
            title, text, flags, _ = boxes[0]
            self.assertFalse(secrets.contains_any(text), "the report shows a secret")
            self.assertEqual(title, TITLE)
            self.assertEqual(flags, 0)
            self.assertIn("Error %d: " % SHARING_VIOLATION, text)
            self.assertIn("the workgroup file could not be opened for writing", text)
            self.assertTrue(result.dialogs[0]["pressed"])
            self.assertNotIn("msaccess.exe", result.processes_after)
            self.assertIsNone(inst.standin.open_result(), "Access was started")
            self.assertTrue(host.read_bytes() == before, "the held file was changed")


class RequestTests(WineTestCase):
    """Steps 1, 2 and 7: a request for today opens the network database once."""

    def setUp(self):
        clear_settings()
        network = bench.host_path(NETWORK_DB)
        network.parent.mkdir(parents=True, exist_ok=True)
        network.write_bytes(b"zelmora network database\r\n")

    def tearDown(self):
        clear_settings()
        bench.host_path(NETWORK_DB).unlink(missing_ok=True)

    def leave_request(self, *db):
        run = admin("request", *(("--db",) + db if db else ()))
        self.assertEqual((run.status, run.out, run.err), (0, "", ""), run)
        bench.reg_import(reg_file([(SETTINGS_KEY, {"OPE1": "1"})]))

    def run_today(self, inst, scenario):
        """Runs `scenario()` (which starts the launcher once) within one day,
        as the launcher saw it; a run that crossed midnight is repeated."""
        for _ in range(2):
            day = request_code()
            outcome = scenario()
            if request_code() == day:
                return outcome
            clear_settings()
            if inst.standin is not None:
                inst.standin.stop()
                inst.standin.reset()
        raise BenchError("the date kept changing during the scenario")

    def test_todays_request_opens_the_network_database_once(self):
        with Installation(bench, secrets) as inst:
            def scenario():
                self.leave_request(NETWORK_DB)
                return inst.run()
            self.assert_no_boxes(self.run_today(inst, scenario))
            actual = inst.standin.wait_started()
            self.assertIsNotNone(actual, "the Access stand-in was not started")
            self.assertEqual(inst.standin.open_result(), "held " + NETWORK_DB,
                             "Access does not hold the network database")
            self.assert_started_with(inst, request_command_line(inst.standin_path,
                                                                NETWORK_DB))
            self.assert_request_removed()
            self.assertEqual(bench.reg_query(SETTINGS_KEY, "Pat"), NETWORK_DB)

            # Served once: the next start opens the local copy.
            self.assert_no_boxes(inst.run())
            self.assert_started_with(inst, inst.expected_command_line())

    def test_request_without_pat_leaves_the_database_piece_empty(self):
        with Installation(bench, secrets) as inst:
            def scenario():
                self.leave_request()
                return inst.run()
            self.assert_no_boxes(self.run_today(inst, scenario))
            self.assert_started_with(inst, request_command_line(inst.standin_path, ""))
            self.assert_request_removed()

    def test_stale_or_altered_codes_are_rejected_and_removed(self):
        today = datetime.date.today()

        def yesterday():
            return request_code(today - datetime.timedelta(days=1))

        def lower():
            code = request_code()
            if code.lower() == code:
                self.skipTest("today's code has no letter, so case cannot differ")
            return code.lower()

        for name, stored in (("yesterday's code", yesterday),
                             ("today's code in lower case", lower),
                             ("today's code with a space", lambda: request_code() + " ")):
            with self.subTest(name):
                with Installation(bench, secrets) as inst:
                    def scenario():
                        code = stored()
                        if code == request_code():
                            self.skipTest("this installation gives the same code")
                        bench.reg_import(reg_file([(SETTINGS_KEY, {
                            "OPE": code, "OPE1": "1", "Pat": NETWORK_DB})]))
                        return inst.run()
                    self.assert_no_boxes(self.run_today(inst, scenario))
                    self.assert_started_with(inst, inst.expected_command_line())
                    self.assert_request_removed()

    def test_early_exits_remove_the_request(self):
        for name, options, message in (("M1", dict(workgroup=False), M1),
                                       ("M2", dict(registry={}), M2)):
            with self.subTest(name):
                with Installation(bench, secrets, **options) as inst:
                    self.leave_request(NETWORK_DB)
                    result = inst.run()
                    self.assertEqual(self.boxes(result), [(TITLE, message)])
                    self.assertNotIn("msaccess.exe", result.processes_after)
                    self.assert_request_removed()

    def test_another_running_copy_leaves_the_request(self):
        # The start ends at the version check, before the request is looked
        # at, so the start that follows still finds it.
        with Installation(bench, secrets) as inst:
            self.leave_request(NETWORK_DB)
            holder = bench.hold_file(inst.local_database)
            try:
                result = inst.run()
            finally:
                holder.release()
            self.assertEqual(self.boxes(result), [(TITLE, M5)])
            self.assertIsNotNone(bench.reg_query(SETTINGS_KEY, "OPE"))
            self.assertIsNotNone(bench.reg_query(SETTINGS_KEY, "OPE1"))


class RegistryCommandTests(WineTestCase):
    """zelmora-admin get/set/delete-value/delete-key on Wine's registry."""

    BASE = "HKEY_CURRENT_USER\\Software\\ZelmoraStrings-%d" % os.getpid()

    def tearDown(self):
        bench.run_host(["wine", "reg", "delete", self.BASE, "/f"], timeout=60,
                       what="reg delete")

    def test_set_get_and_delete(self):
        key = self.BASE + "\\Settings"
        # Through the ANSI entry points: the text must exist in the bench's
        # ANSI code page (1252), whereas an Arabic Windows has 1256.
        text = "Zélmora café C:\\a b\\"
        self.assertEqual(admin("set", key, "BRN", text).status, 0)
        self.assertEqual(exported_string(key, "BRN"), text)
        for key_path, name in ((key, "BRN"), (key.lower() + "\\", "brn")):
            with self.subTest(key_path):
                run = admin("get", key_path, name)
                self.assertEqual((run.status, run.out), (0, text + "\n"), run)
        self.assertEqual(admin("set", key, "Empty", "").status, 0)
        self.assertEqual(admin("get", key, "Empty").out, "\n")

        run = admin("delete-value", key, "BRN")
        self.assertEqual(run.status, 0, run)
        self.assertIsNone(bench.reg_query(key, "BRN"))
        run = admin("delete-key", key)
        self.assertEqual(run.status, 0, run)
        self.assertEqual(admin("get", key, "Empty").status, 1)

    def test_value_without_its_nul_keeps_every_character(self):
        key = self.BASE + "\\Raw"
        # hex(1): a REG_SZ whose stored length has no terminating NUL.
        bench.reg_import("Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n"
                         '"Raw"=hex(1):61,00,62,00\r\n' % key)
        run = admin("get", key, "Raw")
        self.assertEqual((run.status, run.out), (0, "ab\n"), run)

    def test_platform_failures_exit_one_with_the_error(self):
        key = self.BASE + "\\Parent"
        self.assertEqual(admin("set", key + "\\Child", "x", "y").status, 0)
        for args, error in ((("get", key, "missing"), 2),
                            (("delete-value", key, "missing"), 2),
                            (("delete-value", self.BASE + "\\None", "x"), 2),
                            (("delete-key", self.BASE + "\\None"), 2)):
            with self.subTest(args):
                run = admin(*args)
                self.assertEqual(run.status, 1, run)
                self.assertIn("(error %d)" % error, run.err)
        run = admin("delete-key", key)  # it has a subkey
        self.assertEqual(run.status, 1, run)
        self.assertIsNotNone(bench.reg_query(key + "\\Child", "x"))

    def test_malformed_key_paths_exit_two(self):
        for args in (("get", "HKEY_CURRENT_USER", "x"), ("set", "HKCU\\Software", "x", "y"),
                     ("delete-key", "HKEY_CURRENT_USER\\"), ("get", self.BASE)):
            with self.subTest(args):
                run = admin(*args)
                self.assertEqual(run.status, 2, run)
                self.assertEqual(run.out, "", run)


if __name__ == "__main__":
    main()
