"""Shell file operations and profile-file entries under Wine, through the
Windows zelmora-admin.exe (shell-copy, ini-get, ini-set), which calls the
very functions the launcher uses.

Run one group:  python3 tests/wine/test_shell_files.py ShellCopyTests
Settings come from the environment as for test_launcher.py.
"""

import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from test_launcher import WIN32_DIR, main  # noqa: E402
import test_launcher  # noqa: E402

setUpModule = test_launcher.setUpModule
tearDownModule = test_launcher.tearDownModule

FOLDER = r"C:\ZelmoraBench\shellfiles"
ADMIN_WIN = r"C:\ZelmoraBench\shellfiles\admin\zelmora-admin.exe"


def bench():
    return test_launcher.bench


class ShellFilesTestCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.folder = bench().host_path(FOLDER)
        shutil.rmtree(self.folder, ignore_errors=True)
        admin = bench().host_path(ADMIN_WIN)
        admin.parent.mkdir(parents=True)
        shutil.copyfile(WIN32_DIR / "zelmora-admin.exe", admin)
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return FOLDER + "\\" + name

    def host(self, name):
        return self.folder / name

    def admin(self, *args):
        """(exit status, standard output with the Windows line ends kept)."""
        _, out = bench().scratch("admin-out.txt")
        try:
            status = bench().run_host(["wine", ADMIN_WIN] + list(args), timeout=120,
                                      what="zelmora-admin " + args[0], stdout=out)
            return status, out.read_bytes()
        finally:
            out.unlink(missing_ok=True)


class ShellCopyTests(ShellFilesTestCase):
    """The shell asks before replacing an existing destination."""

    OLD = b"old destination\r\n" * 100
    NEW = b"new source\r\n" * 300

    # (case, button pressed, destination afterwards, exit status)
    ANSWERS = (
        ("declined", "No", OLD, 1),
        ("accepted", "Yes", NEW, 0),
    )

    def test_copy_onto_existing_destination_asks(self):
        for name, button, expected, status in self.ANSWERS:
            with self.subTest(name):
                self.host("source.mde").write_bytes(self.NEW)
                self.host("target.mde").write_bytes(self.OLD)
                result = bench().run_windows(
                    ADMIN_WIN, ["shell-copy", self.path("source.mde"), self.path("target.mde")],
                    press=button, relay=False)
                self.assertEqual(len(result.dialogs), 1,
                                 "the shell should ask once: %r" % result.dialogs)
                question = result.dialogs[0]
                self.assertTrue(question["process"].lower().endswith("zelmora-admin.exe"),
                                "the question came from %r" % question["process"])
                self.assertEqual(sorted(b["id"] for b in question["buttons"]
                                        if b["id"] in (6, 7)), [6, 7],
                                 "the question offers Yes and No: %r" % question["buttons"])
                self.assertTrue(question["pressed"], "the question was not answered")
                self.assertEqual(self.host("target.mde").read_bytes(), expected,
                                 "destination after the answer %s" % button)
                self.assertEqual(self.host("source.mde").read_bytes(), self.NEW)
                self.assertEqual(result.returncode, status,
                                 "the shell's outcome as zelmora-admin reports it")

    def test_copy_to_new_destination_does_not_ask(self):
        self.host("source.mde").write_bytes(self.NEW)
        result = bench().run_windows(
            ADMIN_WIN, ["shell-copy", self.path("source.mde"), self.path("fresh.mde")],
            press="No", relay=False)
        self.assertEqual(result.dialogs, [], "the shell asked about a new file")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.host("fresh.mde").read_bytes(), self.NEW)


class ProfileEntryTests(ShellFilesTestCase):
    """ReadIni gives "" for whatever is missing or empty, and what the
    255-character buffer holds of a longer entry."""

    LONG = "".join(chr(ord("a") + i % 26) for i in range(300))

    def setUp(self):
        super().setUp()
        self.folder.mkdir(parents=True, exist_ok=True)
        self.host("app.ini").write_bytes(
            b"[Main]\r\nName=zelmora\r\nEmpty=\r\nLong=" + self.LONG.encode() +
            b"\r\n\r\n[Other]\r\nName=other\r\n")

    # (case, file, section, key, printed text)
    READS = (
        ("present entry", "app.ini", "Main", "Name", "zelmora"),
        ("other section", "app.ini", "Other", "Name", "other"),
        ("missing entry", "app.ini", "Main", "Nothing", ""),
        ("missing section", "app.ini", "Nowhere", "Name", ""),
        ("missing file", "absent.ini", "Main", "Name", ""),
        ("empty entry", "app.ini", "Main", "Empty", ""),
        ("entry longer than the buffer", "app.ini", "Main", "Long", LONG[:254]),
    )

    def test_read(self):
        for name, file, section, key, expected in self.READS:
            with self.subTest(name):
                status, out = self.admin("ini-get", self.path(file), section, key)
                self.assertEqual(status, 0)
                self.assertEqual(out, expected.encode() + b"\r\n",
                                 "ini-get prints the entry and one line end")

    def test_written_entry_reads_back(self):
        for section, key, text in (("New", "Key", "value one"), ("Main", "Name", "changed")):
            with self.subTest(section + "." + key):
                status, _ = self.admin("ini-set", self.path("app.ini"), section, key, text)
                self.assertEqual(status, 0)
                self.assertEqual(self.admin("ini-get", self.path("app.ini"), section, key),
                                 (0, text.encode() + b"\r\n"))
        # The rest of the file is untouched.
        self.assertEqual(self.admin("ini-get", self.path("app.ini"), "Other", "Name"),
                         (0, b"other\r\n"))


if __name__ == "__main__":
    main()
