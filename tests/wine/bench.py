"""The Wine bench: a 32-bit prefix (or a 64-bit one, where the programs run
under WoW64 as on every new PC, or a 32-bit one that plays Windows XP SP3), a
private X server and a wineserver.

The prefix lives in the build tree and is made once; Xvfb and the wineserver
belong to one `Bench` session and are ended by process id when it closes,
whatever happened. Every wait has a bound. Helper programs (dialog answerer,
Access stand-in, canary, minimal start) come from the win32 build.

Secrets never pass through here in readable form: see `secrets.py`.
"""

import ctypes
import fcntl
import json
import os
import re
import select
import shutil
import signal
import subprocess
import time
from pathlib import Path, PureWindowsPath

# Bump when the prefix configuration below changes; an old prefix is then
# configured again.
PREFIX_GENERATION = "4"

HELPERS = ("dialog-answerer.exe", "access-standin.exe", "canary.exe",
           "minimal-start.exe", "file-holder.exe", "regedit-ansi-export.exe",
           "worker-pool.exe")

SCREEN = "1024x768"

# The Windows a bench may play instead of Wine's default, by the name Wine
# gives it (HKCU\Software\Wine, value "Version"), with the version that
# GetVersion then answers. Each gets a 32-bit prefix of its own, so no
# session ever finds a prefix left playing another Windows by a run that
# was killed. ZELMORA_BENCH_WINDOWS chooses one for every session of a run.
WINDOWS_VERSIONS = {"winxp": "5.1"}

# Locations where Access 97 may be registered, relative to HKLM.
ACCESS_KEYS = (
    r"SOFTWARE\Microsoft\Office\8.0\Access\BidiEx32\Application",
    r"Microsoft\Shared Tools\MSACCESS80",
    r"Microsoft\Windows\CurrentVersion\App Paths\MSACCESS.EXE",
    r"SOFTWARE\Microsoft\Shared Tools\MSACCESS80",
    r"SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\MSACCESS.EXE",
)

# Keys the bench may create for Access; removing them restores the prefix.
# Wine has none of them after wineboot.
ACCESS_CLEANUP_KEYS = (
    r"SOFTWARE\Microsoft\Office",
    r"Microsoft",
    r"SOFTWARE\Microsoft\Shared Tools\MSACCESS80",
    r"SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\MSACCESS.EXE",
)

PR_SET_PDEATHSIG = 1


class BenchError(RuntimeError):
    """The bench itself is broken (not the product under test)."""


def bench_dir(base=None):
    """The bench folder this run is to use.

    ctest runs Wine groups side by side, each on a bench of its own: a bench
    is a prefix, and a prefix's registry, drives and processes are shared by
    everything that runs in it. ctest hands each group one bench id from the
    resource pool `wine_bench` (CTEST_RESOURCE_GROUP_*); bench 0 is the base
    folder itself (the one the demo uses), bench N the base folder with "-N".
    A run without a pool (by hand, or ctest without the resource file) uses
    bench 0, whose lock keeps two such runs apart.
    """
    if base is None:
        root = Path(__file__).resolve().parents[2]
        base = os.environ.get("ZELMORA_BENCH_DIR", root / "build" / "native" / "wine-bench")
    base = Path(base)
    count = int(os.environ.get("CTEST_RESOURCE_GROUP_COUNT", "0") or 0)
    for group in range(count):
        if os.environ.get("CTEST_RESOURCE_GROUP_%d" % group) != "wine_bench":
            continue
        given = os.environ.get("CTEST_RESOURCE_GROUP_%d_WINE_BENCH" % group, "")
        # The form is "id:ID,slots:N".
        fields = dict(item.split(":", 1) for item in given.split(",") if ":" in item)
        ident = fields.get("id", "0")
        if not ident.isdigit():
            raise BenchError("ctest handed out a bench id that is not a number: %r" % given)
        return base if ident == "0" else base.with_name("%s-%s" % (base.name, ident))
    return base


def _die_with_parent():
    # A harness killed hard (ctest timeout) must not leave Xvfb or the
    # wineserver behind.
    try:
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except OSError:
        pass
    os.setsid()


def _wait_pid(proc, seconds):
    try:
        proc.wait(timeout=seconds)
        return True
    except subprocess.TimeoutExpired:
        return False


def _end(proc, grace=5.0):
    """Ends one process we started, by its id."""
    if proc is None or proc.poll() is not None:
        return
    try:
        os.kill(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    if not _wait_pid(proc, grace):
        try:
            os.kill(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        _wait_pid(proc, grace)


def _locale_exists(name):
    """Whether the C library has `name` (`locale -a` spells ar_SA.UTF-8 as
    ar_SA.utf8)."""
    def normal(text):
        return text.lower().replace("utf-8", "utf8")
    try:
        listed = subprocess.run(["locale", "-a"], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30).stdout
    except (OSError, subprocess.TimeoutExpired):
        return False
    return normal(name) in {normal(line) for line in
                            listed.decode(errors="replace").split()}


class RawSz(str):
    """A REG_SZ value stored without its terminating NUL."""


def reg_file(sections):
    """Text of a .reg file. `sections` is a list of (key, values) where key is
    a full key name ("-" prefix deletes the key) and values maps value name
    ("" for the default) to a string, or None to delete the value."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in sections:
        lines.append("[%s]" % key)
        for name, data in (values or {}).items():
            label = "@" if name == "" else '"%s"' % _reg_escape(name)
            if data is None:
                lines.append("%s=-" % label)
            elif isinstance(data, RawSz):
                lines.append("%s=hex(1):%s" % (label, ",".join(
                    "%02x" % b for b in str(data).encode("utf-16-le"))))
            elif isinstance(data, int):
                lines.append("%s=dword:%08x" % (label, data))
            else:
                lines.append('%s="%s"' % (label, _reg_escape(data)))
        lines.append("")
    return "\r\n".join(lines) + "\r\n"


def _reg_escape(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


_RELAY_CALL = re.compile(
    r"Call user32\.(MessageBox(?:Ex)?[AW])\((.*)\) ret=[0-9a-fA-F]+\s*$")


def _split_relay_args(text):
    args, current, quoted, escaped = [], [], False, False
    for ch in text:
        if quoted:
            current.append(ch)
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                quoted = False
        elif ch == '"':
            quoted = True
            current.append(ch)
        elif ch == ",":
            args.append("".join(current))
            current = []
        else:
            current.append(ch)
    args.append("".join(current))
    return args


def _decode_debugstr(arg):
    """The text of a relay argument like `0040a000 L"\\0627..."`, or None."""
    match = re.search(r'L?"(.*)"(\.\.\.)?$', arg)
    if not match:
        return None
    body, out, i = match.group(1), [], 0
    simple = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}
    while i < len(body):
        ch = body[i]
        if ch == "\\" and i + 1 < len(body):
            nxt = body[i + 1]
            if nxt in simple:
                out.append(simple[nxt])
                i += 2
                continue
            if nxt == "x" and re.match(r"[0-9a-fA-F]{2}", body[i + 2:i + 4]):
                out.append(chr(int(body[i + 2:i + 4], 16)))
                i += 4
                continue
            if re.match(r"[0-9a-fA-F]{4}", body[i + 1:i + 5]):
                out.append(chr(int(body[i + 1:i + 5], 16)))
                i += 5
                continue
        out.append(ch)
        i += 1
    return "".join(out)


def parse_relay(path):
    """MessageBox calls found in a relay trace, in order: dicts with the
    function, text, title and type flags."""
    calls = []
    try:
        raw = Path(path).read_text(encoding="utf-8", errors="replace")
    except FileNotFoundError:
        return calls
    for line in raw.splitlines():
        match = _RELAY_CALL.search(line)
        if not match:
            continue
        function, args = match.group(1), _split_relay_args(match.group(2))
        if len(args) < 4:
            continue
        calls.append({
            "function": function,
            "text": _decode_debugstr(args[1]),
            "truncated": args[1].rstrip().endswith("..."),
            "title": _decode_debugstr(args[2]),
            "type": int(args[3].strip(), 16),
        })
    return calls


class LaunchResult:
    """What one run of a program under the bench produced."""

    def __init__(self, returncode, dialogs, relay_calls, processes_after):
        self.returncode = returncode
        self.dialogs = dialogs            # answerer records, in order
        self.relay_calls = relay_calls    # MessageBox calls from the trace
        self.processes_after = processes_after  # image names, lower case

    def message_boxes(self):
        """(title, text, type flags or None, icon shown) per box, in order.
        The flags are taken from the traced call only when that call's text
        is the box's text (the trace cuts long texts short)."""
        boxes, next_call = [], 0
        for dialog in self.dialogs:
            flags = None
            for i in range(next_call, len(self.relay_calls)):
                call = self.relay_calls[i]
                traced = call["text"] or ""
                if traced == dialog["text"] or (call["truncated"]
                                                and dialog["text"].startswith(traced)):
                    flags, next_call = call["type"], i + 1
                    break
            boxes.append((dialog["title"], dialog["text"], flags, dialog["icon"]))
        return boxes


class StandIn:
    """One installed copy of the Access stand-in and the evidence it leaves."""

    def __init__(self, bench, win_path):
        self.bench = bench
        self.win_path = win_path
        self.host_dir = bench.host_path(win_path).parent

    RECORDS = ("cmdline.txt", "cmdline-ansi.txt", "codepage.txt", "started.txt",
               "open.txt", "exited.txt", "stop")

    def reset(self):
        for name in self.RECORDS:
            (self.host_dir / name).unlink(missing_ok=True)

    def wait_started(self, seconds=20.0):
        """The command line it received (exact text), or None when it did not
        start within the bound."""
        target = self.host_dir / "open.txt"
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if target.exists():
                return (self.host_dir / "cmdline.txt").read_bytes().decode("utf-8")
            time.sleep(0.01)
        return None

    def ansi_command_line(self):
        """The command line as an ANSI program sees it, decoded in the code
        page the stand-in ran in (after `wait_started`)."""
        raw = (self.host_dir / "cmdline-ansi.txt").read_bytes()
        return raw.decode("cp%d" % self.code_page())

    def code_page(self):
        return int((self.host_dir / "codepage.txt").read_text())

    def started_at(self):
        """Unix time of its start as it recorded it."""
        filetime = int((self.host_dir / "started.txt").read_text())
        return filetime / 1e7 - 11644473600.0

    def open_result(self):
        path = self.host_dir / "open.txt"
        return path.read_text(encoding="utf-8") if path.exists() else None

    def stop(self, seconds=10.0):
        """Asks it to quit and waits until it says it has, bounded. Returns
        whether it ended."""
        (self.host_dir / "stop").write_text("")
        exited = self.host_dir / "exited.txt"
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if exited.exists() or not (self.host_dir / "started.txt").exists():
                return True
            time.sleep(0.02)
        return False


class Bench:
    """A session on the Wine bench. Use as a context manager."""

    def __init__(self, bench_dir, win32_dir, log=None, locale=None, arch="win32",
                 windows=None):
        self.dir = Path(bench_dir).resolve()
        # Every Wine process of the session starts in this host locale, which
        # decides its ANSI code page (ar_SA.UTF-8: 1256); None keeps the
        # caller's.
        self.locale = locale
        self.win32_dir = Path(win32_dir).resolve()
        # "win64": a 64-bit prefix of its own, in which the programs (all
        # 32-bit) see syswow64 as their system folder and WOW6432Node as
        # HKLM\SOFTWARE; the bench's own registry and attribute tools run
        # in that 32-bit view too.
        self.arch = arch
        # "winxp": Wine plays Windows XP SP3 (GetVersion answers 5.1); None:
        # Wine's default (Windows 7).
        self.windows = windows or os.environ.get("ZELMORA_BENCH_WINDOWS") or None
        if self.windows is not None and self.windows not in WINDOWS_VERSIONS:
            raise BenchError("the bench cannot play Windows %r (it knows %s)"
                             % (self.windows, ", ".join(sorted(WINDOWS_VERSIONS))))
        if self.windows is not None and arch != "win32":
            raise BenchError("the bench plays %s in a 32-bit prefix only" % self.windows)
        if self.windows is not None:
            self.prefix = self.dir / ("prefix-" + self.windows)
        else:
            self.prefix = self.dir / ("prefix" if arch == "win32" else "prefix64")
        self.log = log or (lambda text: None)
        self.display = None
        self._xvfb = None
        self._xvfb_pipe = None
        self._server = None
        self._lock = None
        self._serial = 0

    # ----- paths -------------------------------------------------------
    @property
    def drive_c(self):
        return self.prefix / "drive_c"

    @property
    def system32(self):
        """The host folder of the system folder the programs see."""
        return self.drive_c / "windows" / ("system32" if self.arch == "win32"
                                           else "syswow64")

    def tool(self, name):
        """A Wine tool in the programs' 32-bit view ("regedit", "reg", "cmd")."""
        return name if self.arch == "win32" else r"C:\windows\syswow64\%s.exe" % name

    SYSTEM32_WIN = r"C:\windows\system32"
    TOOLS_WIN = r"C:\ZelmoraBench\tools"
    SCRATCH_WIN = r"C:\ZelmoraBench\scratch"

    def host_path(self, win_path):
        """Host path of a Windows path on one of the prefix's drives."""
        win = PureWindowsPath(win_path)
        if (self.arch != "win32"
                and [part.lower() for part in win.parts[:3]] == ["c:\\", "windows", "system32"]):
            return self.system32.joinpath(*win.parts[3:])
        drive = win.drive.lower()
        link = self.prefix / "dosdevices" / drive
        root = (link.resolve() if link.exists() or link.is_symlink()
                else self.drive_c)
        return root.joinpath(*win.parts[1:])

    def map_drive(self, letter, host_dir):
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink() or link.exists():
            link.unlink()
        os.symlink(str(Path(host_dir).resolve()), str(link))

    def unmap_drive(self, letter):
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink():
            link.unlink()

    @property
    def network_dir(self):
        return self.dir / "network"

    # ----- environment -------------------------------------------------
    def env(self, **extra):
        env = dict(os.environ)
        for name in list(env):
            if name.startswith("WINE"):
                del env[name]
        env.update({
            "WINEPREFIX": str(self.prefix),
            "WINEARCH": self.arch,
            "WINEDEBUG": "-all",
            # No Mono or Gecko installer prompts, ever; no menu entries on
            # the host for the shortcuts programs make.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
            "DISPLAY": self.display or "",
        })
        if self.locale:
            env["LC_ALL"] = self.locale
        env.update({k: v for k, v in extra.items() if v is not None})
        return env

    # ----- session -----------------------------------------------------
    def __enter__(self):
        self.dir.mkdir(parents=True, exist_ok=True)
        (self.dir / "logs").mkdir(exist_ok=True)
        if self.locale and not _locale_exists(self.locale):
            raise BenchError("the locale %s is not generated on this machine "
                             "(./run test generates it)" % self.locale)
        self._take_lock(seconds=900)
        try:
            self._start_xvfb()
            self._kill_prefix_processes()
            if not self._prefix_ready():
                self._make_prefix()
            self._start_server()
            self._install_helpers()
            self.clean_access_registration()
            self._check_canary()
            self._check_windows_version()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        if self._server is not None or self._xvfb is not None:
            self._kill_prefix_processes()
        _end(self._server)
        self._server = None
        _end(self._xvfb)
        self._xvfb = None
        if self._xvfb_pipe is not None:
            os.close(self._xvfb_pipe)
            self._xvfb_pipe = None
        if self._lock is not None:
            self._lock.close()
            self._lock = None

    def _take_lock(self, seconds):
        self._lock = open(self.dir / "lock", "w")
        deadline = time.monotonic() + seconds
        while True:
            try:
                fcntl.flock(self._lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise BenchError("the Wine bench at %s stayed busy for %d s"
                                     % (self.dir, seconds))
                time.sleep(0.5)

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        log = open(self.dir / "logs" / "xvfb.log", "w")
        try:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 SCREEN + "x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=log, stderr=log, preexec_fn=_die_with_parent)
        finally:
            os.close(write_end)
            log.close()
        # Xvfb may write the number and the newline apart; the read end
        # stays open while Xvfb runs, or Xvfb dies on its next write.
        self._xvfb_pipe = read_end
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self._xvfb.poll() is not None:
                raise BenchError("Xvfb did not report its display (see %s)"
                                 % (self.dir / "logs" / "xvfb.log"))
            ready, _, _ = select.select([read_end], [], [], left)
            if ready:
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise BenchError("Xvfb closed its display pipe")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.log("bench: Xvfb on display %s (pid %d)" % (self.display, self._xvfb.pid))

    def _kill_prefix_processes(self):
        # Ends every process of this prefix only (and its wineserver).
        if not self.prefix.exists():
            return
        proc = subprocess.Popen(["wineserver", "-k"], env=self.env(),
                                stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        if not _wait_pid(proc, 30):
            _end(proc)
        waiter = subprocess.Popen(["wineserver", "-w"], env=self.env(),
                                  stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        if not _wait_pid(waiter, 30):
            _end(waiter)

    def _prefix_ready(self):
        marker = self.prefix / ".zelmora-bench"
        return marker.exists() and marker.read_text().strip() == PREFIX_GENERATION

    def _make_prefix(self):
        self.log("bench: preparing the Wine prefix at %s (once)" % self.prefix)
        started = time.monotonic()
        self.run_host(["wineboot", "--init"], timeout=300, what="wineboot")
        self.network_dir.mkdir(exist_ok=True)
        self.map_drive("n", self.network_dir)
        self.reg_import(reg_file(self._prefix_settings()))
        # Debian's Wine does not find its own Marlett, so title bar buttons
        # show letters; a copy in the prefix's Fonts folder is found.
        for folder in ("/usr/share/wine/fonts", "/usr/lib/wine/fonts"):
            marlett = Path(folder) / "marlett.ttf"
            if marlett.exists():
                shutil.copyfile(marlett, self.drive_c / "windows" / "Fonts" / "marlett.ttf")
                break
        self.run_host(["wineserver", "-w"], timeout=60, what="wineserver -w")
        self._kill_prefix_processes()
        (self.prefix / ".zelmora-bench").write_text(PREFIX_GENERATION + "\n")
        self.log("bench: prefix ready in %.1f s" % (time.monotonic() - started))

    def _prefix_settings(self):
        played = ([(r"HKEY_CURRENT_USER\Software\Wine", {"Version": self.windows})]
                  if self.windows else [])
        return played + [
            # A virtual desktop: without a window manager Wine waits about a
            # second each time a window goes away.
            (r"HKEY_CURRENT_USER\Software\Wine\Explorer", {"Desktop": "Default"}),
            (r"HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops",
             {"Default": SCREEN}),
            # The relay trace is the only place message box flags show.
            (r"HKEY_CURRENT_USER\Software\Wine\Debug",
             {"RelayInclude": "user32.MessageBoxW;user32.MessageBoxA;"
                              "user32.MessageBoxExW;user32.MessageBoxExA"}),
            # A crash must not open a dialog that waits for a person.
            (r"HKEY_CURRENT_USER\Software\Wine\WineDbg", {"ShowCrashDialog": 0}),
            # Wine's own Tahoma has no Arabic letters; message boxes use it.
            (r"HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements",
             {"Tahoma": "DejaVu Sans", "MS Shell Dlg": "DejaVu Sans",
              "MS Shell Dlg 2": "DejaVu Sans"}),
        ]

    def server_pid(self):
        """The process id of this bench's wineserver."""
        return self._server.pid

    def _start_server(self):
        log = open(self.dir / "logs" / "wineserver.log", "w")
        try:
            # Foreground, so the process id is the server's; persistent, so
            # it does not restart between programs.
            self._server = subprocess.Popen(
                ["wineserver", "-f", "-p"], env=self.env(),
                stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                preexec_fn=_die_with_parent)
        finally:
            log.close()
        socket_wait = time.monotonic() + 20
        # The server is usable once it answers; `wineserver -w` would wait
        # forever on a persistent server, so probe with a trivial program.
        while time.monotonic() < socket_wait:
            if self._server.poll() is not None:
                raise BenchError("the wineserver ended at once (see %s)"
                                 % (self.dir / "logs" / "wineserver.log"))
            try:
                self.run_host(["wine", "cmd", "/c", "exit"], timeout=60, what="wine cmd")
                return
            except BenchError:
                time.sleep(0.5)
        raise BenchError("the wineserver did not answer")

    def _install_helpers(self):
        tools = self.host_path(self.TOOLS_WIN)
        tools.mkdir(parents=True, exist_ok=True)
        scratch = self.host_path(self.SCRATCH_WIN)
        scratch.mkdir(parents=True, exist_ok=True)
        for name in HELPERS:
            source = self.win32_dir / name
            if not source.exists():
                raise BenchError("%s is missing: build the win32 preset first" % source)
            target = tools / name
            if not target.exists() or target.read_bytes() != source.read_bytes():
                shutil.copyfile(source, target)

    def _check_canary(self):
        result = self.run_windows(self.TOOLS_WIN + r"\canary.exe", timeout=60)
        boxes = result.message_boxes()
        expected_text = "bench canary \u0643\u0646\u0627\u0631\u064a"
        # The canary's box has an icon and right-to-left flags, so a bench
        # that could not see them would fail here rather than let "no icon,
        # flags 0" pass for every product box.
        expected_flags = 0x00180040  # MB_RTLREADING | MB_RIGHT | MB_ICONINFORMATION
        if (boxes != [("Zelmora bench", expected_text, expected_flags, True)]
                or result.returncode != 1):
            raise BenchError("bench self-check failed: the canary's message box "
                             "was not seen and answered as expected: %r, exit %r"
                             % (boxes, result.returncode))
        self.log("bench: canary seen and answered")

    def _check_windows_version(self):
        # A prefix that stopped playing the Windows asked for would let
        # every scenario pass as on Wine's default Windows.
        if self.windows is None:
            return
        _, host = self.scratch("ver.txt")
        self.run_host(["wine", "cmd", "/c", "ver"], timeout=60, what="cmd /c ver", stdout=host)
        shown = host.read_bytes().decode("utf-8", errors="replace").strip()
        host.unlink(missing_ok=True)
        wanted = WINDOWS_VERSIONS[self.windows]
        if not re.search(r"\b%s\.\d" % re.escape(wanted), shown):
            raise BenchError("bench self-check failed: the prefix should play %s (version "
                             "%s) but cmd's ver says %r" % (self.windows, wanted, shown))
        self.log("bench: the prefix plays %s (%s)" % (self.windows, shown))

    # ----- running programs --------------------------------------------
    def run_host(self, args, timeout, what, env=None, stdout=None, stderr=None,
                 cwd=None, stdin=None):
        """Runs a command (wine or a wine tool) to its end, bounded; raises
        BenchError when it times out. `stdin`, `stdout` and `stderr` name
        host files. Returns the exit status."""
        out = open(stdout, "wb") if stdout else subprocess.DEVNULL
        err = open(stderr, "wb") if stderr else subprocess.DEVNULL
        given = open(stdin, "rb") if stdin else subprocess.DEVNULL
        try:
            proc = subprocess.Popen(args, env=env or self.env(), cwd=cwd or self.dir,
                                    stdin=given, stdout=out, stderr=err,
                                    start_new_session=True)
        finally:
            for opened, name in ((out, stdout), (err, stderr), (given, stdin)):
                if name:
                    opened.close()
        if not _wait_pid(proc, timeout):
            _end(proc)
            raise BenchError("%s did not end within %d s" % (what, timeout))
        return proc.returncode

    def scratch(self, stem):
        """A fresh (windows path, host path) in the scratch folder."""
        self._serial += 1
        name = "%s-%d-%d" % (stem, os.getpid(), self._serial)
        win = self.SCRATCH_WIN + "\\" + name
        host = self.host_path(win)
        if host.exists():
            host.unlink()
        return win, host

    def reg_import(self, text):
        win, host = self.scratch("import.reg")
        host.parent.mkdir(parents=True, exist_ok=True)
        host.write_bytes(b"\xff\xfe" + text.encode("utf-16-le"))
        try:
            status = self.run_host(["wine", self.tool("regedit"), "/S", win], timeout=60,
                                   what="regedit")
        finally:
            host.unlink(missing_ok=True)
        if status != 0:
            raise BenchError("regedit could not import registry settings")

    def reg_query(self, key, name):
        """The data of one string value, or None when absent."""
        win, host = self.scratch("query.txt")
        self.run_host(["wine", self.tool("reg"), "query", key, "/v", name], timeout=60,
                      what="reg query", stdout=host)
        text = host.read_bytes().decode("utf-8", errors="replace")
        host.unlink(missing_ok=True)
        for line in text.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0].lower() == name.lower() and parts[1].startswith("REG_"):
                return parts[2] if len(parts) == 3 else ""
        return None

    _EXPORTED_STRING = re.compile(r'^"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"$')

    def reg_values(self, key):
        """The string values of one key (full root name), {name: data}, read
        from the Registry Editor's UTF-16 export: no code page stands between
        the bench and the stored text, whatever locale the session has."""
        win, host = self.scratch("export.reg")
        try:
            self.run_host(["wine", self.tool("regedit"), "/e", win, key], timeout=60,
                          what="regedit /e")
            if not host.exists():
                return {}
            text = host.read_bytes().decode("utf-16")
        finally:
            host.unlink(missing_ok=True)
        values, sections = {}, 0
        for line in text.splitlines():
            if line.startswith("["):
                sections += 1  # the key's own section, then its subkeys'
                continue
            match = self._EXPORTED_STRING.match(line)
            if sections == 1 and match:
                name, data = (re.sub(r"\\(.)", r"\1", part) for part in match.groups())
                values[name] = data
        return values

    def set_attributes(self, win_path, flags):
        """Sets DOS attributes through the prefix's own attrib command
        (flags like "+h")."""
        # Wine's attrib keeps only the last "+x" of one command: one call
        # per flag.
        for flag in flags.split():
            status = self.run_host(["wine", self.tool("cmd"), "/c", "attrib", flag, win_path],
                                   timeout=60, what="attrib")
            if status != 0:
                raise BenchError("attrib %s failed" % flag)

    def attributes(self, win_path):
        win, host = self.scratch("attrib.txt")
        self.run_host(["wine", self.tool("cmd"), "/c", "attrib", win_path], timeout=60,
                      what="attrib", stdout=host)
        text = host.read_bytes().decode("utf-8", errors="replace")
        host.unlink(missing_ok=True)
        # attrib prints the letters, then the full path.
        line = text.strip()
        at = line.upper().find(win_path[:3].upper())
        return line[:at].strip() if at >= 0 else line

    def processes(self):
        """Image names of the prefix's running processes, lower case."""
        win, host = self.scratch("processes.txt")
        self.run_host(["wine", self.TOOLS_WIN + r"\dialog-answerer.exe",
                       "--list-processes", win], timeout=60, what="process list")
        if not host.exists():
            raise BenchError("the process list was not written")
        names = host.read_text(encoding="utf-8").lower().split()
        host.unlink(missing_ok=True)
        return names

    def screenshot(self, png_path):
        png_path = Path(png_path)
        png_path.parent.mkdir(parents=True, exist_ok=True)
        env = dict(os.environ, DISPLAY=self.display)
        proc = subprocess.Popen(["import", "-window", "root", str(png_path)],
                                env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not _wait_pid(proc, 30) or proc.returncode != 0:
            _end(proc)
            raise BenchError("could not take a screenshot")

    def run_windows(self, win_exe, args=(), timeout=60, press="OK", relay=True,
                    on_dialog=None, env_extra=None, list_processes=False):
        """Runs a Windows program to its end with the dialog answerer
        watching. `on_dialog(record)` is called for each message box while it
        is still open (the answerer waits for it). Returns a LaunchResult."""
        log_win, log_host = self.scratch("dialogs.jsonl")
        stop_win, stop_host = self.scratch("answerer.stop")
        hold_win = hold_host = None
        answerer_args = ["wine", self.TOOLS_WIN + r"\dialog-answerer.exe",
                         "--log", log_win, "--press", press,
                         "--limit-ms", str(int((timeout + 30) * 1000)),
                         "--stop-file", stop_win]
        if on_dialog is not None:
            hold_win, hold_host = self.scratch("hold")
            hold_host.mkdir()
            answerer_args += ["--hold-dir", hold_win]
        answerer = subprocess.Popen(answerer_args, env=self.env(), cwd=self.dir,
                                    stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL,
                                    start_new_session=True)
        relay_win, relay_host = self.scratch("relay.txt")
        extra = dict(env_extra or {})
        if relay:
            extra["WINEDEBUG"] = "-all,+relay"
        program = None
        try:
            with open(relay_host, "wb") as relay_file:
                program = subprocess.Popen(
                    ["wine", win_exe] + list(args), env=self.env(**extra), cwd=self.dir,
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=relay_file, start_new_session=True)
            deadline = time.monotonic() + timeout
            handled = 0
            while program.poll() is None:
                if time.monotonic() > deadline:
                    raise BenchError("%s did not end within %d s"
                                     % (PureWindowsPath(win_exe).name, timeout))
                if on_dialog is not None:
                    records = self._read_records(log_host, "dialog")
                    for record in records[handled:]:
                        on_dialog(record)
                        (hold_host / ("ack-%d" % record["n"])).write_text("")
                    handled = len(records)
                time.sleep(0.02)
            returncode = program.returncode
            processes = self.processes() if list_processes else None
        finally:
            if program is not None:
                _end(program)
            stop_host.write_text("")
            if not _wait_pid(answerer, 20):
                _end(answerer)
        records = self._read_records(log_host, "dialog")
        pressed = {r["n"]: r["ok"] for r in self._read_records(log_host, "pressed")}
        for record in records:
            record["pressed"] = pressed.get(record["n"], False)
        calls = parse_relay(relay_host)
        for path in (log_host, stop_host, relay_host):
            path.unlink(missing_ok=True)
        if hold_host is not None:
            shutil.rmtree(hold_host, ignore_errors=True)
        return LaunchResult(returncode, records, calls, processes)

    @staticmethod
    def _read_records(path, kind):
        if not path.exists():
            return []
        records = []
        for line in path.read_bytes().decode("utf-8", errors="replace").splitlines():
            if not line.endswith("}"):
                continue  # a line still being written
            try:
                record = json.loads(line)
            except ValueError:
                continue
            if record.get("kind") == kind:
                records.append(record)
        return records

    # ----- Access registration -----------------------------------------
    def install_standin(self, win_path):
        """Copies the Access stand-in to `win_path` and returns it."""
        host = self.host_path(win_path)
        host.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(self.host_path(self.TOOLS_WIN + r"\access-standin.exe"), host)
        standin = StandIn(self, win_path)
        standin.reset()
        return standin

    def hold_file(self, win_path, seconds=20.0):
        """Holds `win_path` open with no sharing from another process (a copy
        of the stand-in) until `release()` is called on the result."""
        return _Holder(self, win_path, seconds)

    def hold_file_as(self, win_path, access, share):
        """Holds `win_path` open from another program with the given access
        ("read", "write") and sharing ("none", "read", "readwrite") until
        `release()` is called on the result."""
        return FileHolder(self, ["hold", win_path, access, share])

    def grow_file(self, win_path, block_bytes, every_ms):
        """Another program appends `block_bytes` zero bytes to `win_path`
        every `every_ms` milliseconds, opening and closing it each time,
        until `release()` is called on the result."""
        return FileHolder(self, ["grow", win_path, str(block_bytes), str(every_ms)])

    def register_access(self, values):
        """`values` maps an HKLM subkey to {value name: data}."""
        self.reg_import(reg_file([("HKEY_LOCAL_MACHINE\\" + key, data)
                                  for key, data in values.items()]))

    def clean_access_registration(self):
        self.reg_import(reg_file([("-HKEY_LOCAL_MACHINE\\" + key, None)
                                  for key in ACCESS_CLEANUP_KEYS]))


class _Holder:
    WIN_EXE = r"C:\ZelmoraBench\holder\holder.exe"

    def __init__(self, bench, win_path, seconds):
        self.standin = bench.install_standin(self.WIN_EXE)
        self.proc = subprocess.Popen(["wine", self.WIN_EXE, win_path], env=bench.env(),
                                     cwd=bench.dir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        if self.standin.wait_started(seconds) is None:
            self.release()
            raise BenchError("the file holder did not start")
        if not (self.standin.open_result() or "").startswith("held "):
            self.release()
            raise BenchError("the file holder could not open the file: %s"
                             % (self.standin.open_result() or "").split(" ")[:2])

    def release(self):
        self.standin.stop()
        if not _wait_pid(self.proc, 10):
            _end(self.proc)
        shutil.rmtree(self.standin.host_dir, ignore_errors=True)


class FileHolder:
    """file-holder.exe using one file; see the program for what it does."""

    def __init__(self, bench, args, seconds=20.0):
        state_win, self.state = bench.scratch("file-holder")
        self.state.mkdir(parents=True)
        self.proc = subprocess.Popen(
            ["wine", bench.TOOLS_WIN + r"\file-holder.exe", state_win] + args,
            env=bench.env(), cwd=bench.dir, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        ready = self.state / "ready.txt"
        deadline = time.monotonic() + seconds
        while not ready.exists():
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.release()
                raise BenchError("file-holder.exe did not start")
            time.sleep(0.01)
        self.ready = ready.read_text()
        if self.ready.startswith("error"):
            self.release()
            raise BenchError("file-holder.exe could not open the file: %s" % self.ready)

    def release(self):
        """Ends the use and returns what the program said at its end."""
        (self.state / "stop").write_text("")
        if not _wait_pid(self.proc, 20):
            _end(self.proc)
        done = self.state / "done.txt"
        said = done.read_text() if done.exists() else None
        shutil.rmtree(self.state, ignore_errors=True)
        return said
