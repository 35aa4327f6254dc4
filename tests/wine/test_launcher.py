"""End-to-end checks of the real zelmora.exe under Wine.

Run one group:  python3 tests/wine/test_launcher.py WorkgroupFileTests
Settings come from the environment (ctest sets them):
  ZELMORA_WIN32_DIR  the win32 build (zelmora.exe, helpers, CMakeCache.txt)
  ZELMORA_ADMIN      the native zelmora-admin
  ZELMORA_BENCH_DIR  where the bench keeps its prefix
Exit status 77 means every selected test was skipped (ctest shows it as
skipped, with the reason in the output).

Nothing here prints a secret: command lines and message texts pass through
`redact` before they reach a failure message.
"""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench import Bench, BenchError, RawSz, bench_dir  # noqa: E402
from bench_secrets import Secrets  # noqa: E402
from installation import (APP_PATHS_KEY, BIDI_KEY, SHARED_TOOLS_KEY,  # noqa: E402
                          Installation)

ROOT = Path(__file__).resolve().parents[2]
WIN32_DIR = Path(os.environ.get("ZELMORA_WIN32_DIR", ROOT / "build" / "win32"))
ADMIN = Path(os.environ.get("ZELMORA_ADMIN", ROOT / "build" / "native" / "zelmora-admin"))
BENCH_DIR = bench_dir()

TITLE = "Zelmora"
M1 = "احد الملفات اللازمة لتشغيل المنظومة غير موجود"
M2 = "لتشغيل المنظومة بجهازك تحتاج الى تثبيت برنامج اكسس 97"
M3 = "ملف تشغيل المنظومة غير موجود"
M4 = "ملف 1 تشغيل المنظومة غير موجود"
PREREQUISITE_MESSAGES = (M1, M2, M3, M4)
MB_OK_ONLY = 0

SOFTWARE = "SOFTWARE\\"
OTHER_STANDIN = r"C:\ZelmoraBench\other-access\MSACCESS.EXE"
OFFICE_STANDIN = r"C:\Program Files\Microsoft Office\Office\MSACCESS.EXE"

bench = None
secrets = None


def setUpModule():
    global bench, secrets
    secrets = Secrets(WIN32_DIR, ADMIN)
    bench = Bench(BENCH_DIR, WIN32_DIR,
                  log=lambda text: print(text, file=sys.stderr, flush=True))
    bench.__enter__()
    # A run that was killed may have left the workgroup file behind.
    bench.host_path(r"C:\windows\system32" + "\\" + secrets.workgroup).unlink(missing_ok=True)


def tearDownModule():
    if bench is not None:
        bench.close()


class LauncherTestCase(unittest.TestCase):
    maxDiff = None
    # Wine labels the OK button in the session's language.
    OK_LABEL = "OK"

    def redact(self, text):
        return secrets.redact(text)

    def describe_boxes(self, result):
        lines = []
        for title, text, flags, icon in result.message_boxes():
            lines.append("    title=%r text=%r flags=%s icon=%s" % (
                self.redact(title), self.redact(text),
                "?" if flags is None else "0x%08x" % flags, icon))
        return "\n".join(lines) or "    (none)"

    def assert_single_message(self, result, expected_text):
        """Exactly one message box: the app's title, the exact text, OK only,
        no icon, flags MB_OK; it was answered; Access was not started."""
        boxes = result.message_boxes()
        detail = "message boxes seen:\n" + self.describe_boxes(result)
        self.assertEqual(len(boxes), 1, detail)
        title, text, flags, icon = boxes[0]
        if (title, text) != (TITLE, expected_text):
            self.fail("expected title %r and text %r\n%s"
                      % (TITLE, expected_text, detail))
        self.assertEqual(flags, MB_OK_ONLY, "type flags of MessageBoxW\n" + detail)
        self.assertFalse(icon, "the box shows an icon\n" + detail)
        dialog = result.dialogs[0]
        self.assertEqual([(b["id"], b["text"]) for b in dialog["buttons"]],
                         [(1, self.OK_LABEL)], "buttons of the box")
        self.assertTrue(dialog["pressed"], "the box did not go away when OK was pressed")
        self.assert_access_not_started(result)

    def assert_access_not_started(self, result):
        self.assertNotIn("msaccess.exe", result.processes_after,
                         "Access was started although the launcher refused")

    def assert_launched(self, inst, result, expected_line=None):
        """No message box; Access got exactly the expected command line and
        holds the local copy; the launcher itself has ended."""
        if result.message_boxes():
            self.fail("unexpected message boxes:\n" + self.describe_boxes(result))
        actual = inst.standin.wait_started()
        self.assertIsNotNone(actual, "the Access stand-in was not started")
        expected = expected_line or inst.expected_command_line()
        self.assert_same_line(actual, expected)
        opened = inst.standin.open_result()
        if opened != "held " + inst.local_database:
            self.fail("Access did not get the local copy as one argument: it reports [%s]"
                      % self.redact(opened))
        self.assertNotIn("zelmora.exe", result.processes_after,
                         "the launcher is still running after the launch")
        return actual

    def assert_same_line(self, actual, expected):
        if actual != expected:
            position = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
                            min(len(actual), len(expected)))
            self.fail("command line differs from character %d on\n"
                      "  got:      [%s]\n  expected: [%s]"
                      % (position, self.redact(actual), self.redact(expected)))


class WorkgroupFileTests(LauncherTestCase):
    """Step 1: the workgroup file must be a plain entry of the system folder."""

    CASES = (
        ("missing", dict(workgroup=False)),
        ("hidden", dict(workgroup_attributes="+h")),
        ("system", dict(workgroup_attributes="+s")),
        ("hidden and system", dict(workgroup_attributes="+h +s")),
    )

    def test_refused_with_m1(self):
        for name, options in self.CASES:
            with self.subTest(name):
                # Access is registered, so only the workgroup file can be the cause.
                with Installation(bench, secrets, **options) as inst:
                    self.assert_single_message(inst.run(), M1)

    def test_read_only_file_is_found(self):
        # Only hidden and system entries are skipped by the search.
        with Installation(bench, secrets, workgroup_attributes="+r") as inst:
            self.assert_launched(inst, inst.run())


class AccessLookupTests(LauncherTestCase):
    """Step 2: the Access path comes from the registry, in a fixed order."""

    NOT_FOUND = (
        ("nothing registered", {}),
        ("first location blank, nothing else", {BIDI_KEY: {"Path": "   "}}),
        ("every location blank", {BIDI_KEY: {"Path": " "}, SHARED_TOOLS_KEY: {"Path": ""},
                                  APP_PATHS_KEY: {"Path": "  "}}),
        ("fallback locations blank", {SOFTWARE + SHARED_TOOLS_KEY: {"Path": "  "},
                                      SOFTWARE + APP_PATHS_KEY: {"Path": " "}}),
        ("value of another name", {BIDI_KEY: {"Folder": "{standin}"}}),
    )

    def test_not_found_is_m2(self):
        for name, registry in self.NOT_FOUND:
            with self.subTest(name):
                with Installation(bench, secrets, registry=registry) as inst:
                    self.assert_single_message(inst.run(), M2)

    # (case, registry, stand-in path, path Access is started as)
    FOUND = (
        ("first location", {BIDI_KEY: {"Path": "{standin}"}}, None, None),
        ("second location, as written", {SHARED_TOOLS_KEY: {"Path": "{standin}"}}, None, None),
        ("third location, as written", {APP_PATHS_KEY: {"Path": "{standin}"}}, None, None),
        ("second location below SOFTWARE",
         {SOFTWARE + SHARED_TOOLS_KEY: {"Path": "{standin}"}}, None, None),
        ("third location below SOFTWARE",
         {SOFTWARE + APP_PATHS_KEY: {"Path": "{standin}"}}, None, None),
        ("App Paths naming the folder",
         {SOFTWARE + APP_PATHS_KEY: {"Path": "{standin_dir}", "": "{standin}"}},
         OFFICE_STANDIN, OFFICE_STANDIN),
        ("App Paths naming the folder with a semicolon",
         {SOFTWARE + APP_PATHS_KEY: {"Path": "{standin_dir};", "": "{standin}"}},
         OFFICE_STANDIN, OFFICE_STANDIN),
        ("first location wins over the second",
         {BIDI_KEY: {"Path": "{standin}"},
          SHARED_TOOLS_KEY: {"Path": OTHER_STANDIN}}, None, None),
        ("blank first location falls through to the second",
         {BIDI_KEY: {"Path": "   "}, SHARED_TOOLS_KEY: {"Path": "{standin}"},
          APP_PATHS_KEY: {"Path": OTHER_STANDIN}}, None, None),
        ("second location as written wins over its SOFTWARE twin",
         {SHARED_TOOLS_KEY: {"Path": "{standin}"},
          SOFTWARE + SHARED_TOOLS_KEY: {"Path": OTHER_STANDIN}}, None, None),
        ("surrounding spaces are kept, the path is quoted trimmed",
         {BIDI_KEY: {"Path": "  {standin} "}}, None, "  {standin} "),
        ("path with spaces is quoted",
         {BIDI_KEY: {"Path": "{standin}"}}, OFFICE_STANDIN, OFFICE_STANDIN),
        ("value stored without its terminating NUL",
         {BIDI_KEY: {"Path": RawSz("{standin}")}}, None, None),
    )

    def test_found_starts_that_program(self):
        for name, registry, standin, started_as in self.FOUND:
            with self.subTest(name):
                options = {"standin": standin} if standin else {}
                with Installation(bench, secrets, registry=registry, **options) as inst:
                    access = (started_as or "{standin}").replace("{standin}", inst.standin_path)
                    self.assert_launched(inst, inst.run(),
                                         inst.expected_command_line(access))


    def test_registered_program_missing_is_silent(self):
        # A failing start of Access is absorbed: no message, and the
        # launcher still ends by itself.
        registry = {BIDI_KEY: {"Path": OTHER_STANDIN}}
        with Installation(bench, secrets, registry=registry) as inst:
            result = inst.run()
            if result.message_boxes():
                self.fail("unexpected message boxes:\n" + self.describe_boxes(result))
            self.assertNotIn("zelmora.exe", result.processes_after)
            self.assertNotIn("msaccess.exe", result.processes_after)


class DatabaseFileTests(LauncherTestCase):
    """Step 8: the local copy must be a plain entry of the install folder."""

    CASES = (
        ("missing", dict(database=False)),
        ("hidden", dict(database_attributes="+h")),
        ("system", dict(database_attributes="+s")),
    )

    def test_refused_with_m3(self):
        for name, options in self.CASES:
            with self.subTest(name):
                with Installation(bench, secrets, **options) as inst:
                    self.assert_single_message(inst.run(), M3)


class CommandLineTests(LauncherTestCase):
    """Step 10: the local-mode command line, byte for byte."""

    CASES = (
        ("plain paths", dict()),
        ("paths with spaces", dict(install=r"C:\Program Files\Zelmora Test",
                                   standin=OFFICE_STANDIN)),
        ("launcher in a drive root", dict(drive_root="m")),
        ("drive root and Access with spaces", dict(drive_root="m", standin=OFFICE_STANDIN)),
    )

    def test_local_mode(self):
        for name, options in self.CASES:
            with self.subTest(name):
                with Installation(bench, secrets, **options) as inst:
                    line = self.assert_launched(inst, inst.run())
                    if "drive_root" in options:
                        self.assertIn("  M:\\zelmora.mde /excl", line,
                                      "the drive root gets one backslash only")

    ARGUMENTS = (
        ("a switch", ["/report"]),
        ("a word", ["diagnose"]),
        ("two words, one quoted", ["first", "second word"]),
        ("another database", [r"C:\elsewhere\other.mde"]),
    )

    def test_arguments_do_not_change_the_launch(self):
        for name, args in self.ARGUMENTS:
            with self.subTest(name):
                with Installation(bench, secrets) as inst:
                    # A diagnostic report may be shown; it is answered with
                    # OK and is never one of the refusals.
                    result = inst.run(args=args)
                    texts = [text for _, text, _, _ in result.message_boxes()]
                    self.assertFalse(set(texts) & set(PREREQUISITE_MESSAGES),
                                     "a refusal was shown:\n" + self.describe_boxes(result))
                    for box in result.message_boxes():
                        self.assertFalse(secrets.contains_any(box[1]),
                                         "a message box shows a secret")
                    actual = inst.standin.wait_started()
                    self.assertIsNotNone(actual, "the Access stand-in was not started")
                    self.assert_same_line(actual, inst.expected_command_line())


class StrictPhaseTests(LauncherTestCase):
    """Steps 1-5: a failure nobody absorbs is reported with its number and
    description, and ends the run before Access starts."""

    SHARING_VIOLATION = 32

    def test_workgroup_file_held_by_another_process(self):
        with Installation(bench, secrets) as inst:
            self.skip_unless_header_restore_is_built(inst)
            holder = bench.hold_file(inst.workgroup_path)
            try:
                result = inst.run()
            finally:
                holder.release()
            boxes = result.message_boxes()
            detail = "message boxes seen:\n" + self.describe_boxes(result)
            self.assertEqual(len(boxes), 1, detail)
            title, text, _, _ = boxes[0]
            self.assertEqual(title, TITLE, detail)
            self.assertFalse(secrets.contains_any(text), "the failure report shows a secret")
            self.assertIn(str(self.SHARING_VIOLATION), text,
                          "the report lacks the failure's number\n" + detail)
            number_at = text.index(str(self.SHARING_VIOLATION))
            self.assertTrue(text[number_at + 2:].strip(" :.-\r\n"),
                            "the report lacks the failure's description\n" + detail)
            self.assertNotIn(text, PREREQUISITE_MESSAGES, detail)
            self.assert_access_not_started(result)

    def skip_unless_header_restore_is_built(self, inst):
        # The only strict step that can fail on a file held open by someone
        # else is the header restore (step 3). While the launcher leaves the
        # header alone on a normal run, the restore is not built yet.
        host = bench.host_path(inst.workgroup_path)
        before = host.read_bytes()[:100]
        result = inst.run()
        inst.standin.wait_started()
        inst.standin.stop()
        inst.standin.reset()
        if not result.message_boxes() and host.read_bytes()[:100] == before:
            self.skipTest("the launcher does not rewrite the workgroup header yet "
                          "(step 3), so no strict-phase failure can be provoked")


def main():
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)
    sys.exit(0)


if __name__ == "__main__":
    main()
