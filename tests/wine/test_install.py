"""A new workstation in one command, under Wine, on 32-bit Windows and on
64-bit Windows (WoW64: the programs' system folder is syswow64, their
HKLM\\SOFTWARE is WOW6432Node).

Run:  python3 tests/wine/test_install.py InstallTests
A workstation with Access (the stand-in) and nothing of ours: the release
archive's zelmora-admin.exe runs `install` from a setup folder on a mapped
share, beside the site's launcher (the bench build's, configured with the
site's master path by the native tool) and the site's workgroup file. Then
a user with no registry values at all starts the launcher; a user whose
"pat" differs keeps it; `install` again and `--check` change nothing; the
workgroup file removed, `--check` says so and puts nothing back. On 32-bit
Windows (not played as XP), a newer release over it while another program holds the
launcher open: the workgroup file written before the launcher's write
failed is put back, and once the launcher is let go the same command sets
everything up. Each prefix gets one session: setting up the bench is the
slow part.
"""

import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench import Bench, BenchError, reg_file  # noqa: E402
from bench_secrets import Secrets  # noqa: E402
from installation import (BIDI_KEY, DEFAULT_STANDIN, WORKGROUP_CONTENT,  # noqa: E402
                          local_command_line)
import shortcut_file  # noqa: E402
import test_launcher  # noqa: E402
from test_launcher import LauncherTestCase, main  # noqa: E402
from version_setup import (MAKER_KEY, SETTINGS_KEY, clear_settings, digest,  # noqa: E402
                           make_database)

ARCHIVE = test_launcher.WIN32_DIR / "archive"
SETUP = "install-setup"  # in the bench's network folder, drive N:
SETUP_WIN = "N:\\" + SETUP
MASTER_WIN = r"N:\install-master\zelmora.mde"
OTHER_MASTER_WIN = r"N:\install-other\zelmora.mde"
FOLDER_WIN = r"C:\Zelmora"
LAUNCHER_WIN = FOLDER_WIN + r"\zelmora.exe"
WORKGROUP_SOURCE_WIN = SETUP_WIN + r"\site.mdw"
BRANCH = "7"
NOTICE_START = "عثر البرنامج على نسخة جديدة من المنظومة"

secrets = None


def setUpModule():
    global secrets
    for program in (ARCHIVE / "zelmora.exe", ARCHIVE / "zelmora-admin.exe"):
        if not program.exists():
            raise BenchError("%s is missing: build the win32 preset first" % program)
    secrets = Secrets(test_launcher.WIN32_DIR, test_launcher.ADMIN)
    test_launcher.secrets = secrets


class Workstation:
    """One prefix's workstation for the scenario: the share's setup folder
    and master, Access, and nothing of ours; all of it gone afterwards."""

    def __init__(self, bench):
        self.bench = bench
        self.standin = None

    @property
    def workgroup_win(self):
        return r"C:\windows\system32" + "\\" + secrets.workgroup

    @property
    def shortcut_host(self):
        return self.bench.drive_c / "users" / "Public" / "Desktop" / "Zelmora.lnk"

    def host(self, win_path):
        return self.bench.host_path(win_path)

    def __enter__(self):
        self.tear_down()
        bench = self.bench
        setup = bench.network_dir / SETUP
        setup.mkdir(parents=True)
        shutil.copyfile(ARCHIVE / "zelmora-admin.exe", setup / "zelmora-admin.exe")
        (setup / "site.mdw").write_bytes(WORKGROUP_CONTENT)
        # The site's launcher: the bench build's values and the master path.
        self.configure_launcher(BRANCH)
        make_database(self.host(MASTER_WIN), "5")
        self.standin = bench.install_standin(DEFAULT_STANDIN)
        bench.register_access({BIDI_KEY: {"Path": DEFAULT_STANDIN}})
        clear_settings(bench)
        return self

    def __exit__(self, *exc):
        self.tear_down()
        return False

    def tear_down(self):
        bench = self.bench
        if self.standin is not None:
            self.standin.stop()
            shutil.rmtree(self.host(DEFAULT_STANDIN).parent, ignore_errors=True)
            self.standin = None
        bench.clean_access_registration()
        clear_settings(bench)
        self.host(self.workgroup_win).unlink(missing_ok=True)
        self.shortcut_host.unlink(missing_ok=True)
        shutil.rmtree(self.host(FOLDER_WIN), ignore_errors=True)
        for folder in (SETUP, "install-master", "install-other"):
            shutil.rmtree(bench.network_dir / folder, ignore_errors=True)

    def configure_launcher(self, branch):
        """The site's launcher in the setup folder, with the site's master
        path and `branch`."""
        setup = self.bench.network_dir / SETUP
        done = subprocess.run(
            [str(test_launcher.ADMIN), "configure", str(ARCHIVE / "zelmora.exe"),
             str(setup / "zelmora.exe"), "--like", str(test_launcher.WIN32_DIR / "zelmora.exe"),
             "--master", MASTER_WIN, "--branch", branch],
            capture_output=True, timeout=120)
        if done.returncode != 0:
            raise BenchError("configure --master failed: %s"
                             % secrets.redact(done.stderr.decode("utf-8", "replace")))

    def admin(self, *args):
        """The setup folder's zelmora-admin.exe; (status, output)."""
        _, out_host = self.bench.scratch("install-out.txt")
        _, err_host = self.bench.scratch("install-err.txt")
        try:
            status = self.bench.run_host(
                ["wine", SETUP_WIN + r"\zelmora-admin.exe"] + list(args), timeout=120,
                what="zelmora-admin.exe " + args[0], stdout=out_host, stderr=err_host)
            text = (out_host.read_bytes() + err_host.read_bytes()).decode("utf-8", "replace")
            return status, text.replace("\r\n", "\n")
        finally:
            out_host.unlink(missing_ok=True)
            err_host.unlink(missing_ok=True)

    def install(self, *more):
        return self.admin("install", FOLDER_WIN, "--workgroup-file", WORKGROUP_SOURCE_WIN,
                          *more)

    def placed(self):
        """Everything `install` puts in place, labelled, so that a failure
        message never holds the workgroup file's name."""
        return {"launcher": self.host(LAUNCHER_WIN),
                "tool": self.host(FOLDER_WIN + r"\zelmora-admin.exe"),
                "workgroup file": self.host(self.workgroup_win),
                "shortcut": self.shortcut_host}

    def snapshot(self):
        """Bytes and last-write times of everything `install` puts in place."""
        return {label: (digest(path), path.stat().st_mtime_ns)
                for label, path in self.placed().items()}

    def contents(self):
        """Bytes of everything `install` puts in place."""
        return {label: digest(path) for label, path in self.placed().items()}

    def working_files(self):
        """Working files left beside what `install` writes."""
        return [path.name for path in self.placed().values()
                for path in path.parent.glob("*.part")]


class InstallTests(LauncherTestCase):
    """install on a new workstation, then its users' first starts."""

    def test_on_32_bit_windows(self):
        self.scenario("win32")

    def test_on_64_bit_windows_under_wow64(self):
        self.scenario("win64")

    def scenario(self, arch):
        with Bench(test_launcher.BENCH_DIR, test_launcher.WIN32_DIR, arch=arch,
                   log=lambda text: print(text, file=sys.stderr, flush=True)) as bench:
            with Workstation(bench) as station:
                self.installs_everything(bench, station, arch)
                self.a_new_user_starts_with_the_sites_values(bench, station)
                self.a_user_with_a_pat_of_their_own_keeps_it(bench, station)
                self.again_and_check_change_nothing(station)
                # Nothing of it depends on the Windows version.
                if arch == "win32" and bench.windows is None:
                    self.a_failed_write_puts_back_what_it_replaced(bench, station)

    def installs_everything(self, bench, station, arch):
        status, output = station.install()
        self.assertFalse(secrets.contains_any(output), "install shows a secret")
        self.assertEqual(status, 0, secrets.redact(output))
        folder = "syswow64 (the system folder of 32-bit programs)" if arch == "win64" \
            else "system32"
        for line in ("launcher %s: done: copied" % LAUNCHER_WIN,
                     "workgroup file in C:\\windows\\%s: done: copied under the "
                     "launcher's name" % folder,
                     "master %s: already so: readable, version 5" % MASTER_WIN,
                     "ready"):
            self.assertIn(line + "\n", output)
        self.assertEqual(station.host(LAUNCHER_WIN).read_bytes(),
                         (bench.network_dir / SETUP / "zelmora.exe").read_bytes())
        self.assertEqual(station.host(FOLDER_WIN + r"\zelmora-admin.exe").read_bytes(),
                         (ARCHIVE / "zelmora-admin.exe").read_bytes())
        # Where the programs look, and only there.
        windows = bench.drive_c / "windows"
        where = windows / ("syswow64" if arch == "win64" else "system32")
        self.assertEqual((where / secrets.workgroup).read_bytes(), WORKGROUP_CONTENT)
        if arch == "win64":
            self.assertFalse((windows / "system32" / secrets.workgroup).exists(),
                             "the workgroup file went to the 64-bit system32")
        shown = bench.attributes(station.workgroup_win).upper()
        self.assertNotIn("H", shown)
        self.assertNotIn("S", shown)
        link = shortcut_file.read(station.shortcut_host.read_bytes())
        self.assertEqual(link.get("target", "").lower(), LAUNCHER_WIN.lower(), link)
        self.assertEqual(link.get("working_dir", "").lower(), FOLDER_WIN.lower(), link)

    def a_new_user_starts_with_the_sites_values(self, bench, station):
        result = bench.run_windows(LAUNCHER_WIN, list_processes=True)
        boxes = result.message_boxes()
        self.assertEqual(len(boxes), 1, self.describe_boxes(result))
        self.assertTrue(boxes[0][1].startswith(NOTICE_START), self.describe_boxes(result))
        actual = station.standin.wait_started()
        self.assertIsNotNone(actual, "Access was not started")
        self.assert_same_line(actual, local_command_line(
            DEFAULT_STANDIN, FOLDER_WIN + r"\zelmora.mde", secrets))
        self.assertEqual(digest(station.host(FOLDER_WIN + r"\zelmora.mde")),
                         digest(station.host(MASTER_WIN)), "the master was not fetched")
        self.assertEqual(bench.reg_values(SETTINGS_KEY).get("pat"), MASTER_WIN)
        self.assertEqual(bench.reg_values(MAKER_KEY).get("BRN"), BRANCH)
        station.standin.stop()

    def a_user_with_a_pat_of_their_own_keeps_it(self, bench, station):
        bench.reg_import(reg_file([(SETTINGS_KEY, {"pat": OTHER_MASTER_WIN}),
                                   (MAKER_KEY, {"BRN": None})]))
        result = bench.run_windows(LAUNCHER_WIN, list_processes=True)
        self.assertEqual(result.message_boxes(), [], self.describe_boxes(result))
        self.assertIsNotNone(station.standin.wait_started(), "Access was not started")
        station.standin.stop()
        self.assertEqual(bench.reg_values(SETTINGS_KEY).get("pat"), OTHER_MASTER_WIN)
        self.assertNotIn("BRN", bench.reg_values(MAKER_KEY))

    def again_and_check_change_nothing(self, station):
        before = station.snapshot()
        for more in ((), ("--check",)):
            status, output = station.install(*more)
            self.assertEqual(status, 0, secrets.redact(output))
            self.assertNotIn(": done", output)
        self.assertEqual(station.snapshot(), before, "a second install changed files")

        station.host(station.workgroup_win).unlink()
        status, output = station.install("--check")
        self.assertEqual(status, 1, secrets.redact(output))
        self.assertIn(": missing: not yet copied under the launcher's name\n", output)
        self.assertIn("not ready\n", output)
        self.assertFalse(station.host(station.workgroup_win).exists(),
                         "--check put the workgroup file back")


    def a_failed_write_puts_back_what_it_replaced(self, bench, station):
        """The site's next release over this one while another program holds
        the launcher open. Sharing nothing, it keeps install from reading
        the launcher it would have to put back: refused, nothing written.
        Letting others read (a copy program, a backup), the new workgroup
        file goes in first, the launcher's write fails, and the workgroup
        file is put back. Let go, the same command sets everything up."""
        setup = bench.network_dir / SETUP
        station.install()  # the workgroup file the last step removed
        before = station.contents()
        newer_workgroup = WORKGROUP_CONTENT + b"\0more accounts" * 64
        (setup / "site.mdw").write_bytes(newer_workgroup)
        station.configure_launcher("8")
        for hold, says in (
                (lambda: bench.hold_file(LAUNCHER_WIN),
                 "zelmora-admin: %s is there and cannot be read (error 32): it could not "
                 "be put back if install failed; nothing was changed\n" % LAUNCHER_WIN),
                # Wine answers "access denied" to a rename over a file open
                # without its deletion shared.
                (lambda: bench.hold_file_as(LAUNCHER_WIN, "read", "read"),
                 "zelmora-admin: launcher %s could not be copied (error 5); what install "
                 "had changed before is put back; nothing was changed\n" % LAUNCHER_WIN)):
            holder = hold()
            try:
                status, output = station.install("--replace-workgroup")
            finally:
                holder.release()
            self.assertEqual((status, output), (1, says), secrets.redact(output))
            self.assertEqual(station.contents(), before, "install did not put everything back")
            self.assertEqual(station.working_files(), [])
            shown = bench.attributes(station.workgroup_win).upper()
            self.assertNotIn("H", shown)
            self.assertNotIn("S", shown)

        status, output = station.install("--replace-workgroup")
        self.assertEqual(status, 0, secrets.redact(output))
        self.assertEqual(station.host(station.workgroup_win).read_bytes(), newer_workgroup)
        self.assertEqual(station.host(LAUNCHER_WIN).read_bytes(),
                         (setup / "zelmora.exe").read_bytes())


if __name__ == "__main__":
    main()
