"""End-to-end checks of `zelmora-admin.exe values|keys` under Wine: the
listing goes through Wine's own Registry Editor and its export file.

Run:  python3 tests/wine/test_key_listing.py
Settings come from the environment (ctest sets them):
  ZELMORA_WIN32_DIR  the win32 build (zelmora-admin.exe, bench helpers)
  ZELMORA_BENCH_DIR  where the bench keeps its prefix
"""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench import Bench, BenchError, bench_dir  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
WIN32_DIR = Path(os.environ.get("ZELMORA_WIN32_DIR", ROOT / "build" / "win32"))
BENCH_DIR = bench_dir()
ADMIN_EXE = WIN32_DIR / "zelmora-admin.exe"

BASE = "HKEY_CURRENT_USER\\Software\\ZelmoraListing-%d" % os.getpid()
TARGET = BASE + "\\Target"
# Begins with the target's whole name: its keys are no children of it.
SIBLING = BASE + "\\TargetX"

# Value names as `reg add` gets them, and the data types that make the
# export write them differently (long binary data spans several lines).
VALUES = (
    ("plain", "REG_SZ", "text"),
    ('with "quotes"', "REG_SZ", "q"),
    ("back\\slash\\", "REG_SZ", "C:\\dir\\"),
    ('both \\"x\\" \\\\', "REG_SZ", "b"),
    ("Blob", "REG_BINARY", "00112233445566778899aabbccddeeff" * 12),
    ("Multi", "REG_MULTI_SZ", "first\\0second"),
    ("Count", "REG_DWORD", "7"),
    ("\u0627\u0633\u0645", "REG_SZ", "\u0642\u064a\u0645\u0629"),
)
CHILD_KEYS = ("Alpha", "Beta\\Deep\\Deeper", "Beta\\Other", "Gamma With Space",
              "\u0634\u0631\u0643\u0629")
CHILDREN = ["Alpha", "Beta", "Gamma With Space", "\u0634\u0631\u0643\u0629"]

bench = None


def setUpModule():
    global bench
    if not ADMIN_EXE.exists():
        raise BenchError("%s is missing: build the win32 preset first" % ADMIN_EXE)
    bench = Bench(BENCH_DIR, WIN32_DIR,
                  log=lambda text: print(text, file=sys.stderr, flush=True))
    bench.__enter__()
    try:
        make_keys()
    except BaseException:
        bench.close()
        raise


def tearDownModule():
    if bench is not None:
        try:
            reg(["delete", BASE, "/f"])
        finally:
            bench.close()


def reg(args):
    """Runs Wine's `reg` tool; returns its exit status."""
    return bench.run_host(["wine", "reg"] + args, timeout=60, what="reg " + args[0])


def make_keys():
    reg(["delete", BASE, "/f"])  # left by an earlier run that was killed
    for name, kind, data in VALUES:
        if reg(["add", TARGET, "/v", name, "/t", kind, "/d", data, "/f"]) != 0:
            raise BenchError("reg add could not store the value %r" % name)
    if reg(["add", TARGET, "/ve", "/d", "default", "/f"]) != 0:
        raise BenchError("reg add could not store the default value")
    for child in CHILD_KEYS:
        if reg(["add", TARGET + "\\" + child, "/f"]) != 0:
            raise BenchError("reg add could not create %r" % child)
    if (reg(["add", SIBLING, "/v", "notmine", "/d", "x", "/f"]) != 0
            or reg(["add", SIBLING + "\\NotAChild", "/f"]) != 0):
        raise BenchError("reg add could not create the sibling key")


class Run:
    def __init__(self, status, out, err):
        self.status = status
        self.lines = out.splitlines()
        self.err = err

    def __repr__(self):
        return "exit %s, lines %r, errors %r" % (self.status, self.lines, self.err)


def admin(*args):
    out_win, out_host = bench.scratch("listing-out.txt")
    err_win, err_host = bench.scratch("listing-err.txt")
    try:
        # A file, not a pipe: the Registry Editor inherits the output.
        status = bench.run_host(["wine", str(ADMIN_EXE)] + list(args), timeout=120,
                                what="zelmora-admin " + args[0],
                                stdout=out_host, stderr=err_host)
        return Run(status, out_host.read_bytes().decode("utf-8"),
                   err_host.read_bytes().decode("utf-8"))
    finally:
        out_host.unlink(missing_ok=True)
        err_host.unlink(missing_ok=True)


def temp_folder():
    """The Windows temporary-files folder a program of the prefix gets."""
    out_win, out_host = bench.scratch("temp.txt")
    bench.run_host(["wine", "cmd", "/c", "echo %TEMP%"], timeout=60, what="echo",
                   stdout=out_host)
    text = out_host.read_bytes().decode("utf-8", errors="replace").strip()
    out_host.unlink(missing_ok=True)
    return text


class KeyListingTests(unittest.TestCase):
    maxDiff = None

    def assert_listed(self, run, expected):
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err, "", run)
        self.assertEqual(sorted(run.lines), sorted(expected), run)

    def assert_export_removed(self, folder):
        export = bench.host_path(folder.rstrip("\\") + "\\reg.tmp")
        self.assertFalse(export.exists(), "the export file %s was left behind" % export)

    def test_lists_value_names_as_stored(self):
        expected = [name for name, _, _ in VALUES]
        for key_path in (TARGET, TARGET.upper() + "\\"):
            with self.subTest(key_path):
                self.assert_listed(admin("values", key_path), expected)
        self.assert_export_removed(temp_folder())

    def test_lists_immediate_children_once(self):
        for key_path in (TARGET, TARGET.lower()):
            with self.subTest(key_path):
                self.assert_listed(admin("keys", key_path), CHILDREN)
        self.assert_listed(admin("keys", TARGET + "\\Beta"), ["Deep", "Other"])
        self.assert_listed(admin("keys", TARGET + "\\Alpha"), [])
        self.assert_export_removed(temp_folder())

    def test_missing_key_lists_nothing(self):
        for command in ("values", "keys"):
            with self.subTest(command):
                run = admin(command, BASE + "\\Missing")
                # Not ended by the wait's bound: that would be a failure
                # (exit 1 with a message).
                self.assertEqual(run.status, 0, run)
                # Wine's Registry Editor writes its own complaint to any
                # console or output it is given; the listing gives it none.
                self.assertEqual((run.lines, run.err), ([], ""), run)
        self.assert_export_removed(temp_folder())

    def test_malformed_key_path_is_refused(self):
        for key_path, reason in (("HKEY_CURRENT_USER", "backslash"),
                                 ("HKCU\\Software", "root key name"),
                                 (TARGET + '" "C:\\x', "quotation mark")):
            with self.subTest(key_path):
                run = admin("keys", key_path)
                self.assertEqual(run.status, 2, run)
                self.assertEqual(run.lines, [], run)
                self.assertIn(reason, run.err)

    def test_temporary_folder_with_spaces_and_leftover_export(self):
        folder = "C:\\ZelmoraBench\\scratch\\temp folder %d with spaces" % os.getpid()
        host = bench.host_path(folder)
        host.mkdir(parents=True, exist_ok=True)
        # Looks like an export of the target with one more child; it must be
        # removed before the new export, never read.
        leftover = host / "reg.tmp"
        leftover.write_bytes(b"\xff\xfe" + ("Windows Registry Editor Version 5.00\r\n\r\n"
                                            "[%s\\Stale]\r\n\r\n" % TARGET).encode("utf-16-le"))
        saved = {name: bench.reg_query("HKEY_CURRENT_USER\\Environment", name)
                 for name in ("TEMP", "TMP")}
        try:
            # Wine takes a program's TEMP and TMP from the registry.
            for name in saved:
                reg(["add", "HKEY_CURRENT_USER\\Environment", "/v", name, "/d", folder, "/f"])
            self.assertEqual(temp_folder(), folder)
            self.assert_listed(admin("keys", TARGET), CHILDREN)
            self.assertFalse(leftover.exists(), "the export file was left behind")
            self.assert_listed(admin("values", TARGET), [name for name, _, _ in VALUES])
            self.assertFalse(leftover.exists(), "the export file was left behind")
        finally:
            for name, value in saved.items():
                if value is None:
                    reg(["delete", "HKEY_CURRENT_USER\\Environment", "/v", name, "/f"])
                else:
                    reg(["add", "HKEY_CURRENT_USER\\Environment", "/v", name, "/d", value, "/f"])
            leftover.unlink(missing_ok=True)
            host.rmdir()


def main():
    program = unittest.main(exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
