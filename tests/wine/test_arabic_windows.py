"""End-to-end checks under Wine as on the workstations: Arabic Windows, whose
ANSI code page is 1256.

Run:  python3 tests/wine/test_arabic_windows.py ArabicWindowsTests
Every Wine process of the session starts in the locale ar_SA.UTF-8, which
gives it code page 1256 (`./run test` generates the locale). The launcher is
the one of a second installation whose workgroup file name, user name and
password are Arabic (ctest builds it into ZELMORA_ARABIC_WIN32_DIR first);
the bench's helper programs and zelmora-admin.exe come from
ZELMORA_WIN32_DIR. Other settings as for test_version_check.py.

The Access stand-in records its command line as an ANSI program such as
Access 97 receives it; the checks decode those bytes in code page 1256.
Secrets pass through `redact` before any failure message.
"""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench import Bench, BenchError  # noqa: E402
from bench_secrets import Secrets  # noqa: E402
from test_launcher import main  # noqa: E402
import test_header_request  # noqa: E402
import test_launcher  # noqa: E402
from test_version_check import NOTICE_FLAGS, REPORT_ARG, VersionTestCase, notice_text  # noqa: E402
from version_setup import digest  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
ARABIC_WIN32_DIR = Path(os.environ.get("ZELMORA_ARABIC_WIN32_DIR",
                                       ROOT / "build" / "native" / "win32-arabic"))
ADMIN_EXE = test_launcher.WIN32_DIR / "zelmora-admin.exe"

ARABIC_LOCALE = "ar_SA.UTF-8"
ARABIC_CODE_PAGE = 1256

# "Zelmora system" and "network copy": folders with Arabic names and spaces.
INSTALL = "C:\\منظومة زلمورا"
NETWORK_FOLDER = "N:\\نسخة الشبكة"
BRN = "فرع طرابلس 3"  # "Tripoli branch 3"
# "branches" and "branch name": a key and a value name for the admin tool.
BRANCHES = "فروع"
BRANCH_NAME = "اسم الفرع"


def setUpModule():
    secrets = Secrets(ARABIC_WIN32_DIR, test_launcher.ADMIN)
    for role in ("workgroup", "user", "password"):
        if all(ord(ch) < 0x80 for ch in getattr(secrets, role)):
            raise BenchError("the installation in %s has no Arabic %s: the scenarios "
                             "would prove nothing" % (ARABIC_WIN32_DIR, role))
    if not ADMIN_EXE.exists():
        raise BenchError("%s is missing: build the win32 preset first" % ADMIN_EXE)
    bench = Bench(test_launcher.BENCH_DIR, test_launcher.WIN32_DIR, locale=ARABIC_LOCALE,
                  log=lambda text: print(text, file=sys.stderr, flush=True))
    bench.__enter__()
    # The scenarios' helpers read both through these modules.
    test_launcher.bench, test_launcher.secrets = bench, secrets
    test_header_request.bench = bench
    bench.host_path(r"C:\windows\system32" + "\\" + secrets.workgroup).unlink(missing_ok=True)


tearDownModule = test_launcher.tearDownModule


class ArabicWindowsTests(VersionTestCase):
    """The launcher and the admin tool on an Arabic Windows."""

    def install(self, **options):
        return super().install(build=ARABIC_WIN32_DIR, install=INSTALL,
                               network_folder=NETWORK_FOLDER, **options)

    def assert_arabic_launch(self, inst, result):
        """Access received the local-mode line, byte for byte in code page
        1256 as an ANSI program reads it, and holds the local copy."""
        self.assert_launch_of_local_copy(inst, result)
        standin = inst.standin
        self.assertEqual(standin.code_page(), ARABIC_CODE_PAGE,
                         "the Access stand-in did not run in code page 1256")
        self.assert_same_line(standin.ansi_command_line(), inst.expected_command_line())

    def test_update_into_arabic_folder(self):
        # Dates and numbers as the Arabic locale writes them: right-to-left
        # marks in the date, an Arabic afternoon mark after the time.
        with self.install(local=dict(ver="1", ver_date="2024-03-01"),
                          network=dict(ver="2.5", ver_date="2024-03-05 14:30:00"),
                          maker={"BRN": BRN}) as inst:
            new = digest(inst.network_host)
            result = self.run_launcher(inst, REPORT_ARG)
            report = self.expected_report(inst, 1, 2.5, True, brn=BRN,
                                          net_path=inst.network_database)
            self.assert_boxes(result, [
                (notice_text("1", self.locale.date("2024-03-01"), self.locale.number(2.5),
                             self.locale.date("2024-03-05 14:30:00")), NOTICE_FLAGS),
                (lambda text: self.assert_report(text, report), 0)])
            self.assert_local_copy(inst, new, "network copy")
            self.assert_new_flag(inst, True)
            self.assert_arabic_launch(inst, result)

    def test_registry_commands_with_arabic_names_and_text(self):
        # Key paths, value names and data cross the ANSI entry points, and
        # the key path the Registry Editor's command line, in code page 1256.
        admin = test_header_request.admin
        base = "HKEY_CURRENT_USER\\Software\\ZelmoraArabic-%d" % os.getpid()
        key = base + "\\" + BRANCHES
        text = BRN + " C:\\" + BRANCHES + "\\"
        try:
            self.assertEqual(admin("set", key, BRANCH_NAME, text).status, 0)
            self.assertEqual(self.bench.reg_values(key), {BRANCH_NAME: text})
            for command, expected in ((("get", key, BRANCH_NAME), text + "\n"),
                                      (("keys", base), BRANCHES + "\n"),
                                      (("values", key), BRANCH_NAME + "\n"),
                                      (("keys", key + "\\" + BRANCHES), "")):
                with self.subTest(command[0]):
                    run = admin(*command)
                    self.assertEqual((run.status, run.out, run.err), (0, expected, ""), run)
            self.assertEqual(admin("delete-value", key, BRANCH_NAME).status, 0)
            self.assertEqual(self.bench.reg_values(key), {})
        finally:
            self.bench.run_host(["wine", "reg", "delete", base, "/f"], timeout=60,
                                what="reg delete")


if __name__ == "__main__":
    main()
