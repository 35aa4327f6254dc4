"""One launcher installation on the bench, set up for a single run and taken
down again: the install folder with zelmora.exe (and usually zelmora.mde),
the workgroup file in system32 under its plain name, the Access stand-in and
its registry values. Used by the scenarios, the demo and the benchmark.
"""

import shutil
from pathlib import Path, PureWindowsPath

from bench import BenchError

SYSTEM_FOLDER = r"C:\windows\system32"
DEFAULT_INSTALL = r"C:\Zelmora"
DEFAULT_STANDIN = r"C:\ZelmoraBench\access\MSACCESS.EXE"
# Where a real Access 97 registers itself.
BIDI_KEY = r"SOFTWARE\Microsoft\Office\8.0\Access\BidiEx32\Application"
SHARED_TOOLS_KEY = r"Microsoft\Shared Tools\MSACCESS80"
APP_PATHS_KEY = r"Microsoft\Windows\CurrentVersion\App Paths\MSACCESS.EXE"

# Stands for a workgroup file: only its presence matters to the steps built
# so far, but it is long enough for a header to be rewritten.
WORKGROUP_CONTENT = bytes(range(256)) * 16


def quote_if_spaced(piece):
    return '"%s"' % piece if " " in piece else piece


def local_command_line(access_path, database, secrets, system_folder=SYSTEM_FOLDER):
    """The command line the launcher must hand to Access in local mode."""
    program = ('"%s"' % access_path.strip(" ")) if " " in access_path else access_path
    return (program + "  " + quote_if_spaced(database) + " /excl /wrkgrp "
            + quote_if_spaced(system_folder + "\\" + secrets.workgroup)
            + " /user " + quote_if_spaced(secrets.user)
            + " /pwd " + quote_if_spaced(secrets.password))


class Installation:
    """Context manager. `registry` maps an HKLM subkey to {value: data};
    in data, "{standin}" stands for the stand-in's path and "{standin_dir}"
    for its folder. `drive_root` (a letter) puts the launcher in the root of
    a drive of its own instead of `install`. `build` is the win32 build whose
    zelmora.exe is installed (the bench's own by default); its installation
    settings must be those of `secrets`."""

    def __init__(self, bench, secrets, install=DEFAULT_INSTALL, drive_root=None,
                 database=True, database_attributes=None, workgroup=True,
                 workgroup_attributes=None, standin=DEFAULT_STANDIN,
                 registry=None, build=None):
        self.bench = bench
        self.build = Path(build) if build else bench.win32_dir
        self.secrets = secrets
        self.drive_root = drive_root
        self.install = (drive_root.upper() + ":\\") if drive_root else install
        self.database = database
        self.database_attributes = database_attributes
        self.workgroup = workgroup
        self.workgroup_attributes = workgroup_attributes
        self.standin_path = standin
        self.registry = registry if registry is not None else {BIDI_KEY: {"Path": "{standin}"}}
        self.standin = None
        self._drive_host = None

    # Windows paths of the pieces.
    @property
    def launcher(self):
        return self._join(self.install, "zelmora.exe")

    @property
    def local_database(self):
        return self._join(self.install, "zelmora.mde")

    @property
    def workgroup_path(self):
        return SYSTEM_FOLDER + "\\" + self.secrets.workgroup

    @staticmethod
    def _join(folder, name):
        return folder + name if folder.endswith("\\") else folder + "\\" + name

    def expected_command_line(self, access_path=None):
        return local_command_line(access_path or self.standin_path,
                                  self.local_database, self.secrets)

    def __enter__(self):
        try:
            self._set_up()
        except BaseException:
            self.tear_down()
            raise
        return self

    def __exit__(self, *exc):
        self.tear_down()
        return False

    def _set_up(self):
        bench = self.bench
        if self.drive_root:
            self._drive_host = bench.dir / ("drive-" + self.drive_root.lower())
            shutil.rmtree(self._drive_host, ignore_errors=True)
            self._drive_host.mkdir(parents=True)
            bench.map_drive(self.drive_root, self._drive_host)
        folder = bench.host_path(self.install)
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(self.build / "zelmora.exe", bench.host_path(self.launcher))
        if self.database:
            bench.host_path(self.local_database).write_bytes(b"zelmora bench database\r\n")
            if self.database_attributes:
                bench.set_attributes(self.local_database, self.database_attributes)
                self._check_attributes(self.local_database, self.database_attributes)
        if self.workgroup:
            bench.host_path(self.workgroup_path).write_bytes(WORKGROUP_CONTENT)
            if self.workgroup_attributes:
                bench.set_attributes(self.workgroup_path, self.workgroup_attributes)
                self._check_attributes(self.workgroup_path, self.workgroup_attributes)
        if self.standin_path:
            self.standin = bench.install_standin(self.standin_path)
        if self.registry:
            standin = self.standin_path or ""
            def fill(data):
                text = (str(data).replace("{standin}", standin)
                        .replace("{standin_dir}", str(PureWindowsPath(standin).parent)))
                return type(data)(text)
            values = {key: {name: fill(data) for name, data in named.items()}
                      for key, named in self.registry.items()}
            bench.register_access(values)

    def _check_attributes(self, win_path, flags):
        # Tells a bench that cannot keep DOS attributes from a product fault.
        shown = self.bench.attributes(win_path)
        for flag in flags.split():
            if flag.startswith("+") and flag[1:].upper() not in shown.upper():
                raise BenchError("attribute %s did not stick on the %s"
                                 % (flag, "workgroup file" if win_path == self.workgroup_path
                                    else PureWindowsPath(win_path).name))

    def tear_down(self):
        bench = self.bench
        errors = []
        if self.standin is not None:
            if not self.standin.stop():
                errors.append("the Access stand-in did not quit when asked")
        if self.registry:
            bench.clean_access_registration()
        bench.host_path(self.workgroup_path).unlink(missing_ok=True)
        if self.drive_root:
            bench.unmap_drive(self.drive_root)
            if self._drive_host is not None:
                shutil.rmtree(self._drive_host, ignore_errors=True)
        else:
            shutil.rmtree(bench.host_path(self.install), ignore_errors=True)
        if self.standin_path:
            shutil.rmtree(bench.host_path(self.standin_path).parent, ignore_errors=True)
        if errors:
            raise BenchError("; ".join(errors))

    def run(self, args=(), timeout=60, on_dialog=None, relay=True, list_processes=True):
        return self.bench.run_windows(self.launcher, args=args, timeout=timeout,
                                      on_dialog=on_dialog, relay=relay,
                                      list_processes=list_processes)
