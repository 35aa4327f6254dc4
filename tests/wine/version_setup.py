"""Installations with real database copies for the version check scenarios,
the kill test and the update benchmark.

Databases are written by the native `jetwrite` (Jet 3, Arabic code page);
the network copy lies in a folder of the host mapped as drive N:, and the
launcher's settings ("pat", "BRN", "OPE", ...) are put into the prefix's
registry for one scenario and removed afterwards, so no scenario sees
another's.
"""

import datetime
import hashlib
import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

from bench import BenchError, _end, _wait_pid, reg_file
from installation import Installation

MAKER_KEY = r"HKEY_CURRENT_USER\SOFTWARE\ZAV"
SETTINGS_KEY = MAKER_KEY + r"\zelmora"
NETWORK_DRIVE = "n"
NETWORK_FOLDER = r"N:\zelmora-net"
NETWORK_DB = NETWORK_FOLDER + r"\zelmora.mde"

ROOT = Path(__file__).resolve().parents[2]


def jetwrite_path():
    explicit = os.environ.get("ZELMORA_JETWRITE")
    if explicit:
        return Path(explicit)
    admin = os.environ.get("ZELMORA_ADMIN")
    if admin:
        return Path(admin).parent / "jetwrite"
    return ROOT / "build" / "native" / "jetwrite"


def _csv_cell(value):
    if value is None:
        return ""  # null
    return '"%s"' % str(value).replace('"', '""')


def make_database(path, ver, ver_date="2024-03-01", filler_mb=0, table="msysver",
                  note="نسخة المنظومة", ver_type="text", catalog_entries=0, moved=(),
                  code_page=None):
    """Writes a Jet 3 database at host `path` whose table `table` holds one
    record: "ver" (of `ver_type`, None for null), "ver_date" (a date, None
    for null) and an Arabic "note". `ver=()` leaves the table empty.
    `catalog_entries` puts that many forms, reports, modules and the like
    ahead of the table in the catalog; `moved` names tables ("MSysObjects"
    for the catalog) whose rows Access would have moved to other pages;
    `code_page` is the code page of the text (1256 by default)."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    lines = ["ver:%s,ver_date:datetime,note:text" % ver_type]
    if ver != ():
        cell = _csv_cell(ver) if ver_type == "text" or ver is None else str(ver)
        lines.append(",".join((cell, ver_date or "", _csv_cell(note))))
    csv = path.with_name(path.name + ".csv")
    csv.write_text("\n".join(lines) + "\n", encoding="utf-8")
    args = [str(jetwrite_path()), str(path), "--format", "3", "%s=%s" % (table, csv)]
    if filler_mb:
        args += ["--filler-mb", str(filler_mb)]
    if catalog_entries:
        args += ["--catalog-entries", str(catalog_entries)]
    for name in moved:
        args += ["--moved", name]
    if code_page:
        args += ["--code-page", str(code_page)]
    try:
        proc = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=300)
    finally:
        csv.unlink(missing_ok=True)
    if proc.returncode != 0:
        raise BenchError("jetwrite failed: %s" % proc.stderr.decode(errors="replace").strip())
    return path


def digest(path):
    """SHA-256 of a host file, or None when it is missing."""
    path = Path(path)
    if not path.exists():
        return None
    sha = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()


def clear_settings(bench):
    bench.reg_import(reg_file([("-" + MAKER_KEY, None)]))


def set_settings(bench, settings=None, maker=None):
    sections = []
    if maker:
        sections.append((MAKER_KEY, maker))
    if settings:
        sections.append((SETTINGS_KEY, settings))
    if sections:
        bench.reg_import(reg_file(sections))


class LocaleTexts:
    """How the prefix's user locale writes numbers and dates, read from its
    registry, so expected texts follow the system's settings rather than
    repeating the launcher's own conversion."""

    def __init__(self, bench):
        # Wine writes these for the locale its programs start in; an Arabic
        # one has Arabic marks and right-to-left marks in them.
        values = bench.reg_values(r"HKEY_CURRENT_USER\Control Panel\International")
        self.short_date = values.get("sShortDate") or "M/d/yyyy"
        self.time_format = values.get("sTimeFormat") or "h:mm:ss tt"
        self.decimal = values.get("sDecimal") or "."
        self.am = values.get("s1159") or "AM"
        self.pm = values.get("s2359") or "PM"

    def number(self, value):
        text = ("%.15g" % value)
        return text.replace(".", self.decimal)

    def date(self, text):
        """A "YYYY-MM-DD[ HH:MM:SS]" value as the system shows a date
        variant: the short date, and the time only when it is not midnight."""
        if not text:
            return ""
        moment = datetime.datetime.fromisoformat(text)
        shown = self._render(self.short_date, moment)
        if moment.time() != datetime.time(0, 0):
            shown += " " + self._render(self.time_format, moment)
        return shown

    def _render(self, picture, moment):
        out, i = [], 0
        while i < len(picture):
            ch = picture[i]
            if ch == "'":
                end = picture.find("'", i + 1)
                end = len(picture) if end < 0 else end
                out.append(picture[i + 1:end])
                i = end + 1
                continue
            run = 1
            while i + run < len(picture) and picture[i + run] == ch:
                run += 1
            out.append(self._field(ch, run, moment) if ch in "yMdhHmst" else ch * run)
            i += run
        return "".join(out)

    def _field(self, ch, run, moment):
        hour12 = moment.hour % 12 or 12
        values = {"y": moment.year, "M": moment.month, "d": moment.day, "h": hour12,
                  "H": moment.hour, "m": moment.minute, "s": moment.second}
        if ch == "t":
            mark = self.am if moment.hour < 12 else self.pm
            return mark[:1] if run == 1 else mark
        if ch == "y":
            return "%02d" % (moment.year % 100) if run <= 2 else "%04d" % moment.year
        if ch in "Md" and run >= 3:
            names = (moment.strftime("%b" if run == 3 else "%B") if ch == "M"
                     else moment.strftime("%a" if run == 3 else "%A"))
            return names
        return ("%0" + str(min(run, 2)) + "d") % values[ch]


class VersionInstallation(Installation):
    """An installation whose local copy (or its absence) and network copy are
    real databases, with the launcher's settings in the registry.

    `local` / `network`: None for no file, bytes for a file of exactly these
    bytes, or a dict of `make_database` arguments. `settings` maps value
    names under the settings key to data ("pat" defaults to the network
    copy's path); `maker` the values under the maker's key ("BRN")."""

    def __init__(self, bench, secrets, local=None, network=None, settings=None,
                 maker=None, network_folder=NETWORK_FOLDER, **options):
        super().__init__(bench, secrets, database=False, **options)
        self.local_plan = local
        self.network_plan = network
        self.network_folder = network_folder
        self.settings = ({"pat": self.network_database} if settings is None
                         else settings)
        self.maker = maker

    @property
    def network_database(self):
        return self.network_folder + "\\zelmora.mde"

    @property
    def network_dir(self):
        return self.bench.host_path(self.network_folder)

    @property
    def network_host(self):
        return self.network_dir / "zelmora.mde"

    @property
    def local_host(self):
        return self.bench.host_path(self.local_database)

    @property
    def leftover_host(self):
        return self.bench.host_path(self.local_database + "_")

    def _set_up(self):
        super()._set_up()
        bench = self.bench
        bench.network_dir.mkdir(parents=True, exist_ok=True)
        bench.map_drive(NETWORK_DRIVE, bench.network_dir)
        shutil.rmtree(self.network_dir, ignore_errors=True)
        self.network_dir.mkdir(parents=True)
        self._place(self.local_plan, self.local_host)
        network = self.network_plan
        if isinstance(network, dict):
            # Equal versions still make different files, so a copy shows.
            network = dict({"note": "نسخة الشبكة"}, **network)
        self._place(network, self.network_host)
        clear_settings(bench)
        set_settings(bench, self.settings, self.maker)

    @staticmethod
    def _place(plan, path):
        if plan is None:
            return
        if isinstance(plan, bytes):
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(plan)
        else:
            make_database(path, **plan)

    def tear_down(self):
        try:
            clear_settings(self.bench)
            shutil.rmtree(self.network_dir, ignore_errors=True)
        finally:
            super().tear_down()

    def setting(self, name):
        return self.bench.reg_query(SETTINGS_KEY, name)


class RunningProgram:
    """A Windows program started under the bench without waiting for it,
    with the dialog answerer pressing OK on every message box (of any
    program: with `answer=False` another RunningProgram's answerer does it).
    `kill()` ends it abruptly by its host process id, as a crash or a power
    cut would."""

    def __init__(self, bench, win_exe, args=(), timeout=120, answer=True,
                 env_extra=None):
        self.bench = bench
        self._log_win, self.log_host = bench.scratch("dialogs.jsonl")
        self._stop_win, self._stop_host = bench.scratch("answerer.stop")
        self.answerer = None
        if answer:
            self.answerer = subprocess.Popen(
                ["wine", bench.TOOLS_WIN + r"\dialog-answerer.exe", "--log", self._log_win,
                 "--press", "OK", "--limit-ms", str(int((timeout + 30) * 1000)),
                 "--stop-file", self._stop_win],
                env=bench.env(), cwd=bench.dir, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
        self.started = time.monotonic()
        self.proc = subprocess.Popen(
            ["wine", win_exe] + list(args), env=bench.env(**(env_extra or {})),
            cwd=bench.dir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)

    def kill(self):
        """SIGKILL to the program's own process (its host id); returns
        whether it was still running at that moment."""
        if self.proc.poll() is not None:
            return False
        try:
            os.kill(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            return False
        _wait_pid(self.proc, 30)
        return True

    def wait(self, seconds):
        if not _wait_pid(self.proc, seconds):
            raise BenchError("the program did not end within %d s" % seconds)
        return self.proc.returncode

    def dialogs(self):
        return self.bench._read_records(self.log_host, "dialog")

    def close(self):
        _end(self.proc)
        self._stop_host.write_text("")
        if self.answerer is not None and not _wait_pid(self.answerer, 20):
            _end(self.answerer)
        for path in (self.log_host, self._stop_host):
            path.unlink(missing_ok=True)


def wait_until(condition, seconds, step=0.005):
    """Polls `condition` until it holds (True) or the bound passes (False)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()
