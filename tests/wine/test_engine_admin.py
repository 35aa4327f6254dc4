"""The database reader of the Windows build under Wine, through
zelmora-admin.exe (version, tables, rows): Windows share modes and paths,
Arabic text read from a Jet 3 file, files that Access wrote read as mdbtools
reads them, and Jet 3 text in other code pages converted by Windows.

Run one group:  python3 tests/wine/test_engine_admin.py EngineAdminTests
Settings come from the environment as for test_version_check.py.
"""

import os
import shutil
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "corpus"))

from test_launcher import WIN32_DIR, main  # noqa: E402
import test_launcher  # noqa: E402
from version_setup import make_database  # noqa: E402
import mdbtools_compare  # noqa: E402

setUpModule = test_launcher.setUpModule
tearDownModule = test_launcher.tearDownModule

FOLDER = r"C:\ZelmoraBench\engine"
ADMIN_WIN = FOLDER + r"\zelmora-admin.exe"
DATABASE_WIN = FOLDER + r"\data base.mde"  # a space, as under Program Files
CORPUS = Path(os.environ.get("ZELMORA_JET_CORPUS", mdbtools_compare.DEFAULT_CORPUS)).resolve()
# Access-written files read in place through Wine's drive Z: (the host's
# root): Jet 3 in code page 1252 with moved catalog entries, moved rows,
# every column type.
CORPUS_FILES = ("testIndexCodesV1997.mdb", "overflowTestV2003.mdb", "testV2003.mdb")


def on_drive_z(host_path):
    return "Z:" + str(host_path).replace("/", "\\")


class EngineAdminTests(unittest.TestCase):
    maxDiff = None

    @property
    def bench(self):
        return test_launcher.bench

    def setUp(self):
        self.folder = self.bench.host_path(FOLDER)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True)
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copyfile(WIN32_DIR / "zelmora-admin.exe", self.bench.host_path(ADMIN_WIN))
        make_database(self.bench.host_path(DATABASE_WIN), "12.5", "2026-02-03 10:30:00",
                      note='ملاحظة "مهمة"')

    def admin(self, *args):
        """(exit status, stdout, stderr) with Windows line ends folded."""
        _, out = self.bench.scratch("engine-out.txt")
        _, err = self.bench.scratch("engine-err.txt")
        try:
            status = self.bench.run_host(["wine", ADMIN_WIN] + list(args), timeout=120,
                                         what="zelmora-admin " + args[0],
                                         stdout=out, stderr=err)
            fold = lambda p: p.read_bytes().decode("utf-8").replace("\r\n", "\n")
            return status, fold(out), fold(err)
        finally:
            out.unlink(missing_ok=True)
            err.unlink(missing_ok=True)

    def test_reads_version_tables_and_arabic_rows(self):
        status, out, err = self.admin("version", DATABASE_WIN)
        self.assertEqual(status, 0, err)
        self.assertIn("12.5", out)
        self.assertIn("2026-02-03 10:30:00", out)
        status, out, err = self.admin("tables", DATABASE_WIN)
        self.assertEqual((status, out), (0, "msysver\n"), err)
        status, out, err = self.admin("rows", DATABASE_WIN, "msysver")
        self.assertEqual(status, 0, err)
        self.assertEqual(out, 'ver,ver_date,note\n'
                              '"12.5",2026-02-03 10:30:00,"ملاحظة ""مهمة"""\n')

    def test_file_held_without_sharing_is_in_use(self):
        holder = self.bench.hold_file(DATABASE_WIN)
        try:
            status, out, err = self.admin("version", DATABASE_WIN)
        finally:
            holder.release()
        self.assertEqual(status, 1, err)
        self.assertIn("3045", err)
        self.assertEqual(out, "")
        # Released, the same file reads again.
        self.assertEqual(self.admin("version", DATABASE_WIN)[0], 0)

    def test_missing_and_damaged_files(self):
        cases = (
            (FOLDER + r"\missing.mde", None, "3024"),
            (FOLDER + r"\no such folder\zelmora.mde", None, "3044"),
            (FOLDER + r"\random.mde", bytes(range(256)) * 64, "3343"),
        )
        for win_path, content, number in cases:
            if content is not None:
                self.bench.host_path(win_path).write_bytes(content)
            status, out, err = self.admin("version", win_path)
            self.assertEqual((status, out), (1, ""), win_path)
            self.assertIn(number, err, win_path)
            self.assertEqual(err.count("\n"), 1, err)

    def test_access_written_files_read_as_mdbtools_reads_them(self):
        for name in CORPUS_FILES:
            with self.subTest(name):
                path = CORPUS / name
                self.assertTrue(path.exists(), "the corpus is missing: %s" % path)
                status, out, err = self.admin("tables", on_drive_z(path))
                self.assertEqual(status, 0, err)
                theirs = mdbtools_compare.mdb_tables(path)
                mdbtools_compare.compare_tables(name, out.splitlines(), theirs)
                for table in theirs:
                    status, out, err = self.admin("rows", on_drive_z(path), table)
                    self.assertEqual(status, 0, "%s: %s" % (table, err))
                    mdbtools_compare.compare_table(
                        "%s %s" % (name, table), mdbtools_compare.column_types(path, table),
                        out, mdbtools_compare.mdb_export(path, table),
                        mdbtools_compare.MOVED_ROWS.get((name, table), (None,))[0])

    # Jet 3 files in other code pages than the system's: single-byte ones
    # from the engine's tables, double-byte ones converted by Windows.
    CODE_PAGES = ((1251, "Привет, мир"), (1253, "Καλημέρα"), (932, "日本語のテキスト"),
                  (936, "简体中文文本"), (949, "한국어 텍스트"), (950, "繁體中文文字"))

    def test_jet3_text_in_the_code_page_the_file_declares(self):
        for code_page, text in self.CODE_PAGES:
            with self.subTest(code_page):
                path = self.bench.host_path(FOLDER + r"\cp.mdb")
                make_database(path, "1", note=text, code_page=code_page)
                status, out, err = self.admin("rows", FOLDER + r"\cp.mdb", "msysver")
                self.assertEqual(status, 0, err)
                self.assertEqual(out, 'ver,ver_date,note\n"1",2024-03-01 00:00:00,"%s"\n' % text)


if __name__ == "__main__":
    main()
