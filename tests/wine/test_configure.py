"""A site's launcher made from the release archive's, under Wine, as on the
workstations: Arabic Windows (ANSI code page 1256).

Run:  python3 tests/wine/test_configure.py ConfigureTests
The release's programs are the win32 build's archive programs
(ZELMORA_WIN32_DIR/archive), which carry no site's values. Each is
configured here for a site whose workgroup file name, user name and password
are Arabic (the password holds spaces): once by the archive's
zelmora-admin.exe under Wine, the password on its standard input, and once
by the native zelmora-admin (ZELMORA_ADMIN). The plain texts are the test's
own and pass through `redact` before any failure message.
"""

import datetime
import json
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench import Bench, BenchError, reg_file  # noqa: E402
from bench_secrets import Secrets  # noqa: E402
from installation import SYSTEM_FOLDER, WORKGROUP_CONTENT, Installation  # noqa: E402
import launcher_block  # noqa: E402
import test_launcher  # noqa: E402
from test_launcher import LauncherTestCase, main  # noqa: E402

ARABIC_LOCALE = "ar_SA.UTF-8"
ARABIC_CODE_PAGE = 1256
ARCHIVE = test_launcher.WIN32_DIR / "archive"

# "branch system.mdw", "storekeeper" and "the secret word 1": Arabic, and
# the password holds spaces.
SITE = Secrets.known("نظام_الفرع.mdw", "أمين_المخزن", "كلمة السر 1")
# The site's own workgroup file holds these at bytes 24-99; every start
# writes them back.
SITE_HEADER = bytes(range(0xB0, 0xB0 + 76))
JET_SIGNATURE = b"\x00\x01\x00\x00Jet System DB  \x00\x00\x00\x00\x00"
# The request constants of the component that leaves requests at this site,
# unlike the release's.
SITE_REQUEST = {"--request-addend": "17", "--request-prefix": "3",
                "--request-fraction": "1.625", "--request-width": "5"}

RELEASE_WIN = r"C:\ZelmoraBench\release"
SITE_FILES_WIN = r"C:\ZelmoraBench\site"
CONFIGURED_WIN = r"C:\ZelmoraBench\configured"
SETTINGS_KEY = r"HKEY_CURRENT_USER\SOFTWARE\ZAV\zelmora"

NOT_CONFIGURED = "برنامج تشغيل المنظومة غير معد بعد، يجب ان يعده مدير النظام اولا"
DAMAGED = ("بيانات التثبيت في برنامج تشغيل المنظومة تالفة، يجب ان يعيد مدير النظام "
           "اعداده")

bench = None


def setUpModule():
    global bench
    for program in ("zelmora.exe", "zelmora-admin.exe"):
        if not (ARCHIVE / program).exists():
            raise BenchError("%s is missing: build the win32 preset first"
                             % (ARCHIVE / program))
    bench = Bench(test_launcher.BENCH_DIR, test_launcher.WIN32_DIR, locale=ARABIC_LOCALE,
                  log=lambda text: print(text, file=sys.stderr, flush=True))
    bench.__enter__()
    # LauncherTestCase redacts through the module's secrets.
    test_launcher.bench, test_launcher.secrets = bench, SITE
    bench.host_path(SYSTEM_FOLDER + "\\" + SITE.workgroup).unlink(missing_ok=True)


def tearDownModule():
    if bench is not None:
        for folder in (RELEASE_WIN, SITE_FILES_WIN, CONFIGURED_WIN):
            shutil.rmtree(bench.host_path(folder), ignore_errors=True)
        bench.close()


def windows_admin(*args, stdin_text=None, tool=RELEASE_WIN + r"\zelmora-admin.exe"):
    """Runs a zelmora-admin.exe under Wine; its output through files."""
    _, out_host = bench.scratch("admin-out.txt")
    _, err_host = bench.scratch("admin-err.txt")
    _, in_host = bench.scratch("admin-in.txt")
    in_host.parent.mkdir(parents=True, exist_ok=True)
    in_host.write_bytes((stdin_text or "").encode("utf-8"))
    try:
        status = bench.run_host(["wine", tool] + list(args), timeout=120,
                                what="zelmora-admin.exe " + args[0], stdout=out_host,
                                stderr=err_host, stdin=in_host)
        return (status, out_host.read_bytes().decode("utf-8").replace("\r\n", "\n"),
                err_host.read_bytes().decode("utf-8").replace("\r\n", "\n"))
    finally:
        for path in (out_host, err_host, in_host):
            path.unlink(missing_ok=True)


def native_admin(*args, stdin_text=""):
    done = subprocess.run([str(test_launcher.ADMIN)] + [str(a) for a in args],
                          input=stdin_text.encode("utf-8"), capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


class ConfigureTests(LauncherTestCase):
    """The archive's launcher configured for a site, by either tool."""

    OK_LABEL = "حسنًا"

    @classmethod
    def setUpClass(cls):
        release = bench.host_path(RELEASE_WIN)
        shutil.rmtree(release, ignore_errors=True)
        release.mkdir(parents=True)
        for program in ("zelmora.exe", "zelmora-admin.exe"):
            shutil.copyfile(ARCHIVE / program, release / program)
        site_files = bench.host_path(SITE_FILES_WIN)
        site_files.mkdir(parents=True, exist_ok=True)
        (site_files / SITE.workgroup).write_bytes(b"w" * 24 + SITE_HEADER + b"w" * 900)
        options = []
        for option, value in SITE_REQUEST.items():
            options += [option, value]

        # By the Windows tool: every path a Windows path, the password on
        # standard input.
        cls.by_exe = bench.host_path(CONFIGURED_WIN + r"\by-exe\zelmora.exe")
        cls.by_exe.parent.mkdir(parents=True, exist_ok=True)
        status, out, err = windows_admin(
            "configure", RELEASE_WIN + r"\zelmora.exe", CONFIGURED_WIN + r"\by-exe\zelmora.exe",
            "--workgroup-file", SITE_FILES_WIN + "\\" + SITE.workgroup,
            "--user", SITE.user, *options, stdin_text=SITE.password + "\r\n")
        if status != 0 or SITE.contains_any(out + err):
            raise BenchError("zelmora-admin.exe configure gave %d: %s"
                             % (status, SITE.redact(out + err)))
        # By the native tool, on the same files seen from the host.
        cls.by_native = bench.host_path(CONFIGURED_WIN + r"\by-native\zelmora.exe")
        cls.by_native.parent.mkdir(parents=True, exist_ok=True)
        status, out, err = native_admin(
            "configure", release / "zelmora.exe", cls.by_native, "--workgroup-file",
            site_files / SITE.workgroup, "--user", SITE.user, *options,
            stdin_text=SITE.password + "\n")
        if status != 0:
            raise BenchError("zelmora-admin configure gave %d: %s"
                             % (status, SITE.redact(out + err)))

    def install(self, build, **options):
        return Installation(bench, SITE, build=build, **options)

    def test_configured_launcher_restores_the_sites_header_and_starts_access(self):
        lines = {}
        for name, program in (("zelmora-admin.exe", self.by_exe),
                              ("native zelmora-admin", self.by_native)):
            with self.subTest(name):
                data = program.read_bytes()
                self.assertFalse(any(secret.encode(encoding) in data
                                     for secret in (SITE.workgroup, SITE.user, SITE.password)
                                     for encoding in ("utf-8", "cp1256", "utf-16-le")),
                                 "a plain secret is in the configured launcher")
                with self.install(program.parent) as inst:
                    result = inst.run()
                    self.assert_launched(inst, result)
                    standin = inst.standin
                    self.assertEqual(standin.code_page(), ARABIC_CODE_PAGE)
                    lines[name] = standin.ansi_command_line()
                    self.assert_same_line(lines[name], inst.expected_command_line())
                    workgroup = bench.host_path(inst.workgroup_path).read_bytes()
                    self.assertEqual(workgroup[:100], JET_SIGNATURE + SITE_HEADER,
                                     "the start did not write the site's header back")
                    self.assertEqual(workgroup[100:], WORKGROUP_CONTENT[100:])
        self.assertEqual(len(set(lines.values())), 1, "the two launchers differ")

    def test_like_carries_the_site_into_a_fresh_copy(self):
        # A new release's launcher (here the same archive's) takes the site
        # from the configured one: the same block, byte for byte.
        status, out, err = windows_admin(
            "configure", RELEASE_WIN + r"\zelmora.exe", CONFIGURED_WIN + r"\like.exe",
            "--like", CONFIGURED_WIN + r"\by-exe\zelmora.exe")
        self.assertEqual((status, err), (0, ""), SITE.redact(err))
        like = bench.host_path(CONFIGURED_WIN + r"\like.exe")
        self.assertEqual(like.read_bytes(), self.by_exe.read_bytes())
        status, _, err = native_admin("configure", bench.host_path(RELEASE_WIN + r"\zelmora.exe"),
                                      like, "--like", self.by_native)
        self.assertEqual(status, 0, SITE.redact(err))
        self.assertEqual(like.read_bytes(), self.by_native.read_bytes())

    def test_unconfigured_and_damaged_launchers_start_nothing_and_change_nothing(self):
        damaged = bench.host_path(CONFIGURED_WIN + r"\damaged\zelmora.exe")
        damaged.parent.mkdir(parents=True, exist_ok=True)
        data = bytearray(self.by_exe.read_bytes())
        # One hexadecimal digit of the masked user name: a launcher that
        # trusted its block would unmask garbage into the command line.
        at = data.index(b"ZELMORA_MASKED_USER=", launcher_block.the_block(data)) + 21
        data[at] = ord("0") if data[at] != ord("0") else ord("1")
        damaged.write_bytes(bytes(data))
        request = [(SETTINGS_KEY, {"OPE": "00ABCD", "Pat": r"N:\net\zelmora.mde"})]
        for name, folder, message in (("archive's launcher", bench.host_path(RELEASE_WIN),
                                       NOT_CONFIGURED),
                                      ("damaged launcher", damaged.parent, DAMAGED)):
            with self.subTest(name), self.install(folder) as inst:
                bench.reg_import(reg_file(request))
                try:
                    self.assert_single_message(inst.run(), message)
                    self.assertEqual(bench.host_path(inst.workgroup_path).read_bytes(),
                                     WORKGROUP_CONTENT, "the workgroup file changed")
                    self.assertEqual(bench.reg_values(SETTINGS_KEY).get("OPE"), "00ABCD",
                                     "the request was removed")
                finally:
                    bench.reg_import(reg_file([(SETTINGS_KEY, {"OPE": None, "Pat": None})]))

    def test_status_and_request_code_use_the_sites_constants(self):
        site = launcher_block.read(self.by_exe.read_bytes())
        demo = launcher_block.read((test_launcher.WIN32_DIR / "zelmora.exe").read_bytes())
        day = datetime.date(2027, 6, 9)
        self.assertNotEqual(launcher_block.request_code(day, site),
                            launcher_block.request_code(day, demo))
        # The archive's tool beside the archive's launcher has no site's
        # data to take.
        status, out, err = windows_admin("status")
        self.assertEqual(status, 1)
        self.assertIn("is not configured yet", err)

        with self.install(self.by_exe.parent) as inst:
            launcher = inst.launcher
            status, out, err = windows_admin("request-code", day.isoformat(),
                                             "--launcher", launcher)
            self.assertEqual((status, out, err),
                             (0, launcher_block.request_code(day, site) + "\n", ""))
            for attempt in range(2):  # once more if the day turned meanwhile
                today = datetime.date.today()
                bench.reg_import(reg_file([(SETTINGS_KEY, {
                    "OPE": launcher_block.request_code(today, site)})]))
                try:
                    status, out, err = windows_admin("status", "--json",
                                                     "--launcher", launcher)
                finally:
                    bench.reg_import(reg_file([(SETTINGS_KEY, {"OPE": None})]))
                if today == datetime.date.today():
                    break
            self.assertEqual(status, 0, SITE.redact(err))
            self.assertFalse(SITE.contains_any(out + err), "status shows a secret")
            facts = json.loads(out)
            self.assertEqual(facts["app_folder"], inst.install + "\\")
            self.assertTrue(facts["workgroup_file"]["found"],
                            "status did not find the site's workgroup file")
            self.assertTrue(facts["request"]["valid_today"],
                            "status did not take the site's request constants")
            self.assertEqual(facts["outcome"], "start-requested")


if __name__ == "__main__":
    main()
