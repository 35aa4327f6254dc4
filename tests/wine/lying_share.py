"""A share that lies, for the Wine tests: a FUSE file system that passes a
host folder through and, when told so while mounted, hands out one wrong
byte at a chosen offset of a chosen file, fails reads of it with EIO from
a chosen offset on, hangs as a file server that went away, or answers
after a lag as a slow server or line.

    python3 lying_share.py SOURCE MOUNTPOINT CONTROL EVENTS

CONTROL is a JSON file, read again whenever it changes: {"rules": [{"file":
NAME, "wrong_byte_at": N} or {"file": NAME, "eio_from": N} or {"hang_s":
S, "after_calls": N} or {"hang_s": S, "file": NAME, "read_from": N} or
{"lag_s": S, "operations": [OPERATION, ...]}, ...]}, NAME matched without
regard to case against the last part of the path. A hang is a server that
went away: after the first N calls since the rules were told (0 when not
given), or from the first read of NAME that reaches offset N on, every
look-up, listing, open and read of any file waits S seconds and then fails
with EIO, as a client waits for the network's time-out. A lag is a server
that answers slowly: every operation (or those named, as "getattr",
"open", "read", "flush"...) waits S seconds and then does what it would
have done; "flush" is what a client's close waits for. Telling new rules
ends the waits at once (hangs fail all the same, lags answer), so a hang
lasts until the share is told to stop. The root of the share itself still
answers at once: every Wine process looks at it as it starts, where
Windows would not. Each lie told is appended to EVENTS as a line
("wrong-byte NAME N", "eio NAME OFFSET", "hang OPERATION NAME", "lag
OPERATION NAME"), so a test can tell that the lie reached the reader.

Reads bypass the kernel's page cache (direct_io), or a cached page would be
served without asking; attributes and names are not cached either, so a
rename on the host shows at once. Wine reads a file through several threads
at once: every read and write is positioned (pread, pwrite).

`LyingShare` mounts one inside the build tree, maps it as a drive of the
bench's prefix and ends it: unmounted by its mount point (fusermount3 -u),
its process ended by id.
"""

import errno
import json
import os
import subprocess
import sys
import threading
import time
from pathlib import Path


def serve(source, mountpoint, control, events):
    from fusepy import FUSE, FuseOSError, Operations  # python3-fusepy

    class Lying(Operations):
        use_ns = True

        def __init__(self):
            self.source = os.path.realpath(source)
            self.control = control
            self.events = events
            self.guard = threading.Lock()
            self.rules_stamp = None
            self.rules = []
            self.calls = 0
            self.gone = False

        def _full(self, path):
            return os.path.join(self.source, path.lstrip("/"))

        def _rules(self):
            try:
                stamp = os.stat(self.control).st_mtime_ns
            except FileNotFoundError:
                stamp = None
            with self.guard:
                if stamp != self.rules_stamp:
                    self.rules_stamp = stamp
                    self.calls = 0
                    self.gone = False
                    try:
                        with open(self.control, encoding="utf-8") as f:
                            self.rules = json.load(f).get("rules", [])
                    except (OSError, ValueError):
                        self.rules = []
                return self.rules

        def _hang(self, operation, path, end=0):
            """Waits and fails once the server of a hang rule has gone;
            `end`: where a read ends."""
            rules = [rule for rule in self._rules() if "hang_s" in rule]
            # Every Wine process looks at the root of each drive as it
            # starts (to name its current folder), which no Windows does:
            # a root that hung would hold up every program, Access too.
            if not rules or path == "/":
                return
            rule = rules[0]
            stamp = self.rules_stamp
            name = os.path.basename(path).lower()
            with self.guard:
                self.calls += 1
                if "read_from" in rule:
                    self.gone = self.gone or (
                        operation == "read" and name == rule["file"].lower()
                        and end > rule["read_from"])
                else:
                    self.gone = self.calls > rule.get("after_calls", 0)
                if not self.gone:
                    return
            self._told("hang %s %s" % (operation, os.path.basename(path).lower()))
            deadline = time.monotonic() + rule["hang_s"]
            while time.monotonic() < deadline:
                self._rules()
                if self.rules_stamp != stamp:
                    break
                time.sleep(0.05)
            raise FuseOSError(errno.EIO)

        def _lag(self, operation, path):
            """Waits as a slow server does, when a lag rule names
            `operation`."""
            if path == "/":
                return
            for rule in self._rules():
                if "lag_s" not in rule:
                    continue
                named = rule.get("operations")
                if named is not None and operation not in named:
                    continue
                stamp = self.rules_stamp
                self._told("lag %s %s" % (operation, os.path.basename(path).lower()))
                deadline = time.monotonic() + rule["lag_s"]
                while time.monotonic() < deadline:
                    if self.rules_stamp != stamp:
                        return
                    time.sleep(min(0.01, max(0.0, deadline - time.monotonic())))
                    self._rules()
                return

        def _told(self, line):
            with self.guard:
                with open(self.events, "a", encoding="utf-8") as f:
                    f.write(line + "\n")

        # ----- names and attributes ------------------------------------
        def getattr(self, path, fh=None):
            self._hang("getattr", path)
            self._lag("getattr", path)
            st = os.lstat(self._full(path))
            attrs = {key: getattr(st, key) for key in (
                "st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_ino")}
            for key in ("st_atime", "st_mtime", "st_ctime"):
                attrs[key] = getattr(st, key + "_ns")
            return attrs

        def readdir(self, path, fh):
            self._hang("readdir", path)
            self._lag("readdir", path)
            return [".", ".."] + os.listdir(self._full(path))

        def statfs(self, path):
            self._lag("statfs", path)
            st = os.statvfs(self._full(path))
            return {key: getattr(st, key) for key in (
                "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

        def mkdir(self, path, mode):
            self._lag("mkdir", path)
            os.mkdir(self._full(path), mode)

        def rmdir(self, path):
            self._lag("rmdir", path)
            os.rmdir(self._full(path))

        def unlink(self, path):
            self._lag("unlink", path)
            os.unlink(self._full(path))

        def rename(self, old, new):
            self._lag("rename", old)
            os.rename(self._full(old), self._full(new))

        def link(self, target, source):
            os.link(self._full(source), self._full(target))

        def chmod(self, path, mode):
            self._lag("chmod", path)
            os.chmod(self._full(path), mode)

        def chown(self, path, uid, gid):
            os.chown(self._full(path), uid, gid)

        def utimens(self, path, times=None):
            self._lag("utimens", path)
            os.utime(self._full(path), ns=times) if times else os.utime(self._full(path))

        def truncate(self, path, length, fh=None):
            self._lag("truncate", path)
            if fh is not None:
                os.ftruncate(fh, length)
            else:
                os.truncate(self._full(path), length)

        # ----- contents --------------------------------------------------
        def open(self, path, flags):
            self._hang("open", path)
            self._lag("open", path)
            return os.open(self._full(path), flags & ~os.O_DIRECT)

        def create(self, path, mode, fi=None):
            self._lag("create", path)
            return os.open(self._full(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

        def read(self, path, size, offset, fh):
            self._hang("read", path, offset + size)
            self._lag("read", path)
            name = os.path.basename(path).lower()
            for rule in self._rules():
                if rule.get("file", "").lower() != name:
                    continue
                if "eio_from" in rule and offset + size > rule["eio_from"]:
                    self._told("eio %s %d" % (name, offset))
                    raise FuseOSError(errno.EIO)
            data = os.pread(fh, size, offset)
            for rule in self._rules():
                at = rule.get("wrong_byte_at")
                if (rule.get("file", "").lower() == name and at is not None
                        and offset <= at < offset + len(data)):
                    data = bytearray(data)
                    data[at - offset] ^= 0x5A
                    data = bytes(data)
                    self._told("wrong-byte %s %d" % (name, at))
            return data

        def write(self, path, data, offset, fh):
            self._lag("write", path)
            return os.pwrite(fh, data, offset)

        def flush(self, path, fh):
            self._lag("flush", path)
            return 0

        def fsync(self, path, datasync, fh):
            self._lag("fsync", path)
            os.fsync(fh)

        def release(self, path, fh):
            os.close(fh)

    FUSE(Lying(), mountpoint, foreground=True, direct_io=True, attr_timeout=0,
         entry_timeout=0, negative_timeout=0, use_ino=True)


def _mounted(path):
    """Whether `path` is a mount point, including one whose file system has
    died (os.path.ismount fails on those)."""
    target = os.path.realpath(path)
    with open("/proc/self/mountinfo", encoding="utf-8") as f:
        return any(line.split()[4] == target for line in f)


def _unmount(path):
    subprocess.run(["fusermount3", "-u", str(path)], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
    if _mounted(path):  # still busy: let it go once nothing uses it
        subprocess.run(["fusermount3", "-u", "-z", str(path)], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


class LyingShare:
    """One lying share inside the bench folder, mapped as `letter`: of the
    prefix. Use as a context manager; `source` is the host folder behind it."""

    def __init__(self, bench, letter="l"):
        self.bench = bench
        self.letter = letter
        root = bench.dir / "lying-share"
        self.source = root / "source"
        self.mountpoint = root / "mount"
        self.control = root / "control.json"
        self.events = root / "events.txt"
        self.proc = None

    def __enter__(self):
        if _mounted(self.mountpoint):  # left by a run that was killed
            _unmount(self.mountpoint)
        self.source.mkdir(parents=True, exist_ok=True)
        self.mountpoint.mkdir(parents=True, exist_ok=True)
        self.tell()
        log = open(self.bench.dir / "logs" / "lying-share.log", "w")
        try:
            self.proc = subprocess.Popen(
                ["/usr/bin/python3", str(Path(__file__).resolve()), str(self.source),
                 str(self.mountpoint), str(self.control), str(self.events)],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True)
        finally:
            log.close()
        deadline = time.monotonic() + 20
        while not _mounted(self.mountpoint):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.__exit__()
                raise RuntimeError("the lying share did not mount (see %s)"
                                   % (self.bench.dir / "logs" / "lying-share.log"))
            time.sleep(0.05)
        self.bench.map_drive(self.letter, self.mountpoint)
        return self

    def __exit__(self, *exc):
        self.bench.unmap_drive(self.letter)
        if _mounted(self.mountpoint):
            _unmount(self.mountpoint)
        if self.proc is not None:
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.terminate()
                try:
                    self.proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait(timeout=10)
            self.proc = None
        return False

    def tell(self, *rules):
        """From now on, the lies `rules` (dicts as in CONTROL); none: the
        truth. Clears the record of lies told."""
        self.events.write_text("")
        text = json.dumps({"rules": list(rules)})
        working = self.control.with_name(self.control.name + ".new")
        working.write_text(text)
        os.replace(working, self.control)
        # The file system sees the change by the control file's time; make
        # sure two changes in a row never share one.
        time.sleep(0.01)

    def hang(self, seconds, after_calls=0):
        """From now on, every call on the share after the first
        `after_calls` waits `seconds` (or until the next `tell`) and fails."""
        self.tell({"hang_s": seconds, "after_calls": after_calls})

    def lag(self, seconds, operations=None):
        """From now on, every call on the share (or those of
        `operations`) answers after `seconds`."""
        rule = {"lag_s": seconds}
        if operations is not None:
            rule["operations"] = list(operations)
        self.tell(rule)

    def lagged(self):
        """The calls that lagged since the last `tell`."""
        return [line for line in self.told() if line.startswith("lag ")]

    def hang_from_read(self, seconds, name, offset):
        """As `hang`, from the first read of `name` that reaches `offset`."""
        self.tell({"hang_s": seconds, "file": name, "read_from": offset})

    def hung(self):
        """The calls that hung since the last `tell`."""
        return [line for line in self.told() if line.startswith("hang ")]

    def told(self):
        """The lies told since the last `tell`, in order."""
        return self.events.read_text().split("\n")[:-1] if self.events.exists() else []


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit("usage: lying_share.py SOURCE MOUNTPOINT CONTROL EVENTS")
    serve(*sys.argv[1:])
