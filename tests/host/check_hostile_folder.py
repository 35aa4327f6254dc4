#!/usr/bin/env python3
"""The native zelmora-admin on a file server, tried as a careless second
administrator and a hostile user would: two runs at once, links, FIFOs,
devices and folders where a file is expected. Real files in a temporary
folder; every run is bounded in time, so a hang is a failure.

Usage: check_hostile_folder.py ZELMORA_ADMIN JETWRITE WORK_DIR [LAUNCHER]
Without LAUNCHER:
  two publishes, and publish against rollback, started 0-50 ms apart, a
  dozen times each; then one case each of what is planted where a file is
  expected, the command, what it says; the lock held by another run, and a
  lock file this tool can open for reading only (as Samba makes it for the
  Windows tool's account) against the Windows tool's lock as smbd takes
  it; then the fleet view of hostile records and file names.
With LAUNCHER (the release archive's zelmora.exe): configure's cases.
"""

import ctypes
import errno
import fcntl
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import time
from pathlib import Path

ROUNDS = 12
LOCK = "~zelmora-admin.lock"
# The lock file of earlier releases' tools, held too where it is there.
EARLIER_LOCK = "zelmora-admin.lock"
MASTERS = ("zelmora.mde", "zelmora.mde.previous", "zelmora.mde.digest")


def fail(message):
    print("check_hostile_folder: " + message, file=sys.stderr)
    sys.exit(1)


class Tool:
    def __init__(self, admin, jetwrite, work):
        self.admin, self.jetwrite, self.work = admin, jetwrite, work
        self.versions = {}  # database bytes -> version

    def run(self, *args, stdin=subprocess.DEVNULL, seconds=30, prefix=()):
        try:
            return subprocess.run(list(prefix) + [str(self.admin)] + [str(a) for a in args],
                                  capture_output=True, timeout=seconds, stdin=stdin)
        except subprocess.TimeoutExpired:
            fail("zelmora-admin %s did not return within %d s" %
                 (" ".join(str(a) for a in args), seconds))

    def start(self, *args, prefix=()):
        return subprocess.Popen(list(prefix) + [str(self.admin)] + [str(a) for a in args],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)

    def database(self, ver):
        path = self.work / ("v%s.mde" % ver)
        if not path.exists():
            csv = self.work / ("v%s.csv" % ver)
            csv.write_text('ver:text,ver_date:datetime\n"%s",2026-01-15\n' % ver)
            # Some megabytes: a publish lasts longer than the runs' head start.
            filler = self.work / "filler.csv"
            if not filler.exists():
                filler.write_text("n:long,t:text\n" + "".join(
                    '%d,"%s"\n' % (n, "x" * 200) for n in range(30000)))
            done = subprocess.run([str(self.jetwrite), str(path), "--format", "3",
                                   "msysver=%s" % csv, "filler=%s" % filler],
                                  capture_output=True, timeout=60)
            if done.returncode != 0:
                fail("jetwrite failed: %r" % done.stderr)
            self.versions[path.read_bytes()] = ver
        return path

    def share_with(self, name, *versions):
        """A folder the tool published `versions` into, one after another."""
        share = self.work / name
        shutil.rmtree(share, ignore_errors=True)
        share.mkdir(parents=True)
        for ver in versions:
            done = self.run("publish", self.database(ver), share)
            if done.returncode != 0:
                fail("setting up: publish %s gave %r" % (ver, done.stderr))
        return share

    def version_of(self, path):
        return self.versions.get(path.read_bytes(), "?")


def copy_share(source, target):
    shutil.rmtree(target, ignore_errors=True)
    # copy2 keeps the times the digest file names.
    shutil.copytree(source, target, copy_function=shutil.copy2)
    return target


# --- two runs at once ------------------------------------------------------

REPORT = re.compile(r"^(published|restored) version (\S+); the master it replaced "
                    r"\(version (\S+)\) is now zelmora.mde.previous$")
NOT_GREATER = re.compile(r"NEW is version (\S+), not greater than the master's (\S+) ")


def serial(state, run):
    """What `run` (("publish", version) or ("rollback",)) does to `state`
    (master, previous) when it runs alone: (new state, exit status, what it
    must say)."""
    master, previous = state
    if run[0] == "rollback":
        return (previous, master), 0, ("restored", previous, master)
    if float(run[1]) > float(master):
        return (run[1], master), 0, ("published", run[1], master)
    return state, 1, ("not greater", run[1], master)


def said(result):
    out, err = result.stdout.decode(), result.stderr.decode()
    if result.returncode == 0:
        lines = out.splitlines()
        found = REPORT.match(lines[0]) if lines else None
        if not found or err:
            return ("unclear", out, err)
        return (found.group(1), found.group(2), found.group(3))
    if err.count("\n") != 1:
        return ("not one line", out, err)
    found = NOT_GREATER.search(err)
    return ("not greater", found.group(1), found.group(2)) if found else ("other", err)


def check_race(tool, base, runs, round_number):
    share = copy_share(base, tool.work / "race")
    start_state = (tool.version_of(share / "zelmora.mde"),
                   tool.version_of(share / "zelmora.mde.previous"))
    words = [("publish", tool.database(r[1]), share, "--wait", "60") if r[0] == "publish"
             else ("rollback", share, "--wait", "60") for r in runs]
    first = tool.start(*words[0])
    time.sleep(round_number % 11 * 0.005)
    second = tool.start(*words[1])
    results = []
    for process in (first, second):
        try:
            out, err = process.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            process.kill()
            fail("a racing run did not return")
        results.append(subprocess.CompletedProcess(process.args, process.returncode,
                                                   out, err))
    names = sorted(p.name for p in share.iterdir())
    if names != sorted(MASTERS + (LOCK,)):
        fail("round %d of %s: the folder holds %s" % (round_number, runs, names))
    final = (tool.version_of(share / "zelmora.mde"),
             tool.version_of(share / "zelmora.mde.previous"))
    told = [said(r) for r in results]
    # The runs must have taken turns: one order explains every exit status,
    # every message and the folder.
    explained = False
    for order in ((0, 1), (1, 0)):
        state, expected = start_state, [None, None]
        for index in order:
            state, status, message = serial(state, runs[index])
            expected[index] = (status, message)
        if state == final and all(
                (results[i].returncode, told[i]) == expected[i] for i in (0, 1)):
            explained = True
    if not explained:
        fail("round %d of %s from %s: the folder holds %s, the runs said %s" %
             (round_number, runs, start_state, final,
              [(r.returncode, t) for r, t in zip(results, told)]))
    verified = tool.run("verify", share)
    if verified.returncode != 0:
        fail("round %d of %s: verify gave %r" % (round_number, runs, verified.stdout))


def races(tool):
    publishes = tool.share_with("race-publishes", "4", "5")
    for n in range(ROUNDS):
        check_race(tool, publishes, [("publish", "6"), ("publish", "7")], n)
    rollback = tool.share_with("race-rollback", "5", "6")
    for n in range(ROUNDS):
        check_race(tool, rollback, [("publish", "7"), ("rollback",)], n)


# --- links, FIFOs, devices and folders --------------------------------------

def snapshot(folder):
    """Each name's kind, bytes and mode (the lock file aside)."""
    seen = {}
    for path in sorted(folder.rglob("*")):
        if path.name == LOCK:
            continue
        info = os.lstat(path)
        kind = stat.S_IFMT(info.st_mode)
        data = path.read_bytes() if stat.S_ISREG(info.st_mode) else os.readlink(
            path) if stat.S_ISLNK(info.st_mode) else b""
        seen[str(path.relative_to(folder))] = (kind, data, stat.S_IMODE(info.st_mode))
    return seen


def replace_with(kind, path, target=None):
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    elif path.exists() or path.is_symlink():
        path.unlink()
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "folder":
        path.mkdir()
    elif kind == "link":
        os.symlink(target, path)
    elif kind == "loop":
        os.symlink(path.name, path)


def record(computer, user="staff", time_text="2026-12-13 08:00:00 +03:00", error=""):
    return ("zelmora start record 1\r\ncomputer=%s\r\nuser=%s\r\ntime=%s\r\n"
            "launcher=1.0.0\r\nlocal_before=5\r\nlocal_after=5\r\nnetwork=5\r\n"
            "outcome=started\r\nerror=%s\r\nbrn=\r\ntook_ms=10\r\n" %
            (computer, user, time_text, error)).encode()


def file_cases(tool):
    """(what, plant(share, victim), the command's words with SHARE for the
    folder, exit status, text the output holds, whether the folder may
    change)."""
    new6 = tool.database("6")
    fifo = tool.work / "a-fifo"
    if not fifo.exists():
        os.mkfifo(fifo)
    closed = "closed: the closure file cannot be read"
    return [
        ("master a FIFO", lambda s, v: replace_with("fifo", s / "zelmora.mde"),
         ["publish", new6, "SHARE"], 1, "zelmora.mde in NETFOLDER is a FIFO, not a regular file", False),
        ("master a folder", lambda s, v: replace_with("folder", s / "zelmora.mde"),
         ["publish", new6, "SHARE"], 1, "zelmora.mde in NETFOLDER is a folder, not a regular file", False),
        ("master a link", lambda s, v: replace_with("link", s / "zelmora.mde", v),
         ["publish", new6, "SHARE"], 1, "is a symbolic link, not a regular file", False),
        ("previous a folder",
         lambda s, v: replace_with("folder", s / "zelmora.mde.previous"),
         ["publish", new6, "SHARE"], 1, "zelmora.mde.previous in NETFOLDER is a folder",
         False),
        ("digest file a FIFO",
         lambda s, v: replace_with("fifo", s / "zelmora.mde.digest"),
         ["publish", new6, "SHARE"], 1, "zelmora.mde.digest is a FIFO", False),
        ("NEW a FIFO", None, ["publish", fifo, "SHARE"], 1, "NEW is not a regular file", False),
        ("NEW a folder", None, ["publish", tool.work, "SHARE"], 1, "NEW is not a regular file", False),
        ("zelmora.mde.tmp a link",
         lambda s, v: replace_with("link", s / "zelmora.mde.tmp", v),
         ["publish", new6, "SHARE"], 0, "published version 6", True),
        ("zelmora.mde.previous.tmp a link",
         lambda s, v: replace_with("link", s / "zelmora.mde.previous.tmp", v),
         ["publish", new6, "SHARE"], 0, "published version 6", True),
        ("zelmora.mde.digest.tmp a link",
         lambda s, v: replace_with("link", s / "zelmora.mde.digest.tmp", v),
         ["publish", new6, "SHARE"], 0, "published version 6", True),
        # Working names of earlier releases, which this one removes.
        ("zelmora.mde.new a link",
         lambda s, v: replace_with("link", s / "zelmora.mde.new", v),
         ["publish", new6, "SHARE"], 0, "published version 6", True),
        ("zelmora.mde.digest.new a link",
         lambda s, v: replace_with("link", s / "zelmora.mde.digest.new", v),
         ["rollback", "SHARE"], 0, "restored version 4", True),
        ("previous a link to the master",
         lambda s, v: replace_with("link", s / "zelmora.mde.previous", "zelmora.mde"),
         ["rollback", "SHARE"], 1, "zelmora.mde.previous in NETFOLDER is a symbolic link", False),
        ("master a link, rollback",
         lambda s, v: replace_with("link", s / "zelmora.mde", v),
         ["rollback", "SHARE"], 1, "zelmora.mde in NETFOLDER is a symbolic link", False),
        ("the lock file a FIFO", lambda s, v: replace_with("fifo", s / LOCK),
         ["rollback", "SHARE"], 1, "~zelmora-admin.lock is a FIFO", False),
        ("an earlier release's lock file a FIFO",
         lambda s, v: replace_with("fifo", s / EARLIER_LOCK),
         ["rollback", "SHARE"], 1, "zelmora-admin.lock is a FIFO", False),
        ("verify: master a FIFO", lambda s, v: replace_with("fifo", s / "zelmora.mde"),
         ["verify", "SHARE"], 1, "zelmora.mde in NETFOLDER is a FIFO", False),
        ("zelmora.closed.tmp a link",
         lambda s, v: replace_with("link", s / "zelmora.closed.tmp", v),
         ["close", "SHARE", "--message", "maintenance"], 0, "closed: every start", True),
        ("zelmora.closed.new a link",
         lambda s, v: replace_with("link", s / "zelmora.closed.new", v),
         ["open", "SHARE"], 0, "open: it was not closed", True),
        ("zelmora.closed a FIFO", lambda s, v: replace_with("fifo", s / "zelmora.closed"),
         ["close", "SHARE", "--message", "maintenance"], 1, "zelmora.closed is a FIFO", False),
        ("fleet: a FIFO in starts", lambda s, v: replace_with("fifo", s / "starts" / "PC@x.txt"),
         ["fleet", "SHARE"], 0, "unreadable: PC@x.txt", False),
        ("fleet: the closure a FIFO", lambda s, v: replace_with("fifo", s / "zelmora.closed"),
         ["fleet", "SHARE"], 0, closed, False),
        ("fleet: the closure a link loop",
         lambda s, v: replace_with("loop", s / "zelmora.closed"),
         ["fleet", "SHARE"], 0, closed, False),
        ("fleet: the master a FIFO", lambda s, v: replace_with("fifo", s / "zelmora.mde"),
         ["fleet", "SHARE"], 0, "master's version cannot be read", False),
        ("version of a FIFO", None, ["version", fifo], 1, "is not a regular file", False),
        ("header of a FIFO", None, ["header", fifo], 1, "is not a regular file", False),
    ]


def files(tool):
    base = tool.share_with("files-base", "4", "5")
    (base / "starts").mkdir()
    (base / "starts" / "PC-A@staff.txt").write_bytes(record("PC-A"))
    for what, plant, words, status, text, may_change in file_cases(tool):
        share = copy_share(base, tool.work / "files")
        victim = tool.work / "victim.txt"
        victim.write_bytes(b"the administrator's own file\n")
        victim.chmod(0o640)
        if plant:
            plant(share, victim)
        before = snapshot(share)
        args = [share if word == "SHARE" else word for word in words]
        done = tool.run(*args, seconds=20)
        shown = (done.stdout + done.stderr).decode(errors="replace")
        if done.returncode != status or text not in shown:
            fail("%s: %s gave %d %r" % (what, words[0], done.returncode, shown))
        if status != 0 and done.stderr.count(b"\n") != 1:
            fail("%s: the refusal is not one line: %r" % (what, done.stderr))
        if victim.read_bytes() != b"the administrator's own file\n" or \
                stat.S_IMODE(victim.stat().st_mode) != 0o640:
            fail("%s: the file a link led to was changed" % what)
        after = snapshot(share)
        if not may_change and after != before:
            fail("%s: the folder changed" % what)
        leftovers = [n for n in after if n.endswith((".new", ".tmp"))]
        if leftovers:
            fail("%s: working files stay: %s" % (what, leftovers))
    held_lock(tool, base)
    samba_lock(tool, base)
    fleet_json(tool, base)


def held_lock(tool, base):
    """Another administrator's run holds the lock: the tool on this machine
    (the whole file), or the Windows tool through Samba (its first byte)."""
    for name, hold, lock_name in (
            ("whole file", lambda f: fcntl.flock(f, fcntl.LOCK_EX), LOCK),
            ("first byte", lambda f: fcntl.lockf(f, fcntl.LOCK_EX, 1, 0), LOCK),
            ("earlier release's", lambda f: fcntl.flock(f, fcntl.LOCK_EX), EARLIER_LOCK)):
        share = copy_share(base, tool.work / "held")
        (share / lock_name).touch()
        before = snapshot(share)
        with open(share / lock_name, "a+b") as lock:
            hold(lock)
            for words in (["publish", tool.database("6"), share], ["rollback", share],
                          ["close", share, "--message", "m"], ["open", share]):
                done = tool.run(*words, "--wait", "1")
                if done.returncode != 1 or b"another administrator's" not in done.stderr:
                    fail("%s with the lock's %s held gave %r" % (words[0], name, done))
                if snapshot(share) != before:
                    fail("%s with the lock's %s held changed the folder" % (words[0], name))


# --- the Windows tool's lock through Samba -----------------------------------

class Flock(ctypes.Structure):
    """struct flock, for open file description locks."""
    _fields_ = [("l_type", ctypes.c_short), ("l_whence", ctypes.c_short),
                ("l_start", ctypes.c_int64), ("l_len", ctypes.c_int64),
                ("l_pid", ctypes.c_int)]


def lock_first_byte(fd, open_file_description=True):
    """Locks the first byte of `fd` for writing as smbd does for the Windows
    tool's LockFileEx on a handle that can write: an open file description
    lock (Samba's way where the system has them), or a process's lock
    ("smbd:force process locks"). OSError when another lock meets it."""
    if open_file_description:
        fcntl.fcntl(fd, fcntl.F_OFD_SETLK,
                    bytes(Flock(fcntl.F_WRLCK, os.SEEK_SET, 0, 1, 0)))
    else:
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)


def reading_only():
    """What runs the tool so that a file whose mode lets it only read is
    read-only to it: root passes over file modes unless it runs without
    those capabilities."""
    if os.geteuid() == 0:
        return ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"]
    return []


def read_locks_on(path):
    """The open file description read locks the system lists on `path`."""
    inode = str(os.stat(path).st_ino)
    with open("/proc/locks") as listed:
        return [line for line in listed
                if "OFDLCK" in line and " READ " in line
                and line.split()[5].split(":")[-1] == inode]


def samba_lock(tool, base):
    """The lock file as Samba made it for the Windows tool's account: this
    tool can open it for reading only, and the two tools' locks still meet,
    each way."""
    prefix = reading_only()
    share = copy_share(base, tool.work / "samba")
    lock_path = share / LOCK
    lock_path.touch()
    words_each = (["publish", tool.database("6"), share], ["rollback", share],
                  ["close", share, "--message", "m"], ["open", share])
    # smbd holds the Windows tool's lock on a descriptor that can write,
    # opened before the file became read-only to this tool.
    for kind in ("open file description", "process"):
        with open(lock_path, "r+b") as smbd:
            lock_path.chmod(0o444)
            before = snapshot(share)
            lock_first_byte(smbd.fileno(), kind == "open file description")
            for words in words_each:
                done = tool.run(*words, "--wait", "0", prefix=prefix)
                if done.returncode != 1 or b"another administrator's" not in done.stderr \
                        or done.stderr.count(b"\n") != 1:
                    fail("%s against the Windows tool's %s lock, the lock file read-only: %r"
                         % (words[0], kind, done))
                if snapshot(share) != before:
                    fail("%s against the Windows tool's lock changed the folder" % words[0])
        lock_path.chmod(0o644)

    # The other way round: while this tool holds the lock file open for
    # reading only, the Windows tool's lock is refused.
    for attempt in range(5):
        share = copy_share(base, tool.work / "samba")
        with open(lock_path, "r+b") as smbd:
            lock_path.chmod(0o444)
            run = tool.start("publish", tool.database("6"), share, prefix=prefix)
            held = False
            while run.poll() is None and not held:
                held = bool(read_locks_on(lock_path))
            if held:
                os.kill(run.pid, signal.SIGSTOP)
            try:
                if held and read_locks_on(lock_path):
                    try:
                        lock_first_byte(smbd.fileno())
                        fail("the Windows tool's lock was granted while the tool held "
                             "the read-only lock file")
                    except OSError as error:
                        if error.errno not in (errno.EAGAIN, errno.EACCES):
                            raise
                else:
                    held = False
            finally:
                if run.poll() is None:
                    os.kill(run.pid, signal.SIGCONT)
            out, err = run.communicate(timeout=120)
        if run.returncode != 0:
            fail("publish with the lock file read-only gave %r" % err)
        if held:
            break
    else:
        fail("publish never held the read-only lock file long enough to be met")

    # One it cannot even read: no other administrator is blamed.
    share = copy_share(base, tool.work / "samba")
    (share / LOCK).touch()
    (share / LOCK).chmod(0)
    before = snapshot(share)
    done = tool.run("close", share, "--message", "m", prefix=prefix)
    if done.returncode != 1 or b"another administrator" in done.stderr or \
            b"cannot take the lock file ~zelmora-admin.lock in NETFOLDER (error 5): " \
            b"this account may not make or write it" not in done.stderr:
        fail("close with a lock file it cannot read gave %r" % done)
    if snapshot(share) != before:
        fail("close with a lock file it cannot read changed the folder")


def fleet_json(tool, base):
    """Records and file names from anyone: the view stays valid, escaped and
    bounded."""
    share = copy_share(base, tool.work / "fleet")
    starts = share / "starts"
    (starts / b"PC-\xff@staff.txt".decode("utf-8", "surrogateescape")).write_bytes(b"x")
    (starts / "PC-B@staff.txt").write_bytes(
        record("PC-B", error="\u009b2J\u202egnol\u0085" + "e" * 3000))
    (starts / "PC-\x1b[2J@staff.txt").write_bytes(b"x")
    (starts / "PC-C@staff.txt").write_bytes(record("PC-A", time_text="2026-12-14 08:00:00 +03:00"))
    (starts / "PC-D@staff.txt").write_bytes(record("PC-D", time_text="9999-12-31 23:59:59 +14:00"))
    (starts / ("%s@staff.txt" % ("W" * 90))).write_bytes(record("W" * 16000))
    as_json = tool.run("fleet", share, "--json")
    try:
        view = json.loads(as_json.stdout.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        fail("fleet --json is not valid UTF-8 JSON: %s" % error)
    shown = {w["computer"]: w for w in view["workstations"]}
    if sorted(shown) != ["PC-A", "PC-B"]:
        fail("fleet --json took %s" % sorted(shown))
    if len(shown["PC-B"]["error"].encode()) > 2048:
        fail("fleet --json shows an error of %d bytes" % len(shown["PC-B"]["error"]))
    if sorted(view["unreadable"]) != sorted(["PC-\\xff@staff.txt", "PC-\x1b[2J@staff.txt",
                                             "PC-C@staff.txt",
                                             "PC-D@staff.txt", "W" * 90 + "@staff.txt"]):
        fail("fleet --json lists as unreadable %s" % view["unreadable"])
    as_text = tool.run("fleet", share).stdout
    for hidden in (b"\x1b", "\u202e".encode(), "\u0085".encode(), "\u009b".encode(),
                   b"\xff"):
        if hidden in as_text:
            fail("the fleet view passes %r to the terminal" % hidden)
    if max(len(line) for line in as_text.splitlines()) > 2600:
        fail("a record widens every line of the fleet view")


# --- configure ----------------------------------------------------------------

def configure(tool, launcher):
    work = tool.work / "configure"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir()
    workgroup = work / "system.mdw"
    workgroup.write_bytes(b"\0" * 24 + bytes(range(0x80, 0x80 + 76)) + b"w" * 4000)
    victim = work / "victim"
    fifo = work / "fifo"
    os.mkfifo(fifo)
    device = work / "null"
    try:
        os.mknod(device, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    except PermissionError:
        device = None
        print("check_hostile_folder: no device node can be made here; that case is left out")
    out = work / "out.exe"

    def attempt(what, out_path, status, text, password=b"word\n", stdin=None,
                workgroup_path=workgroup, launcher_path=launcher):
        victim.write_bytes(b"victim")
        args = ["configure", launcher_path, out_path, "--workgroup-file", workgroup_path,
                "--user", "staff"]
        if stdin is None:
            done = subprocess.run([str(tool.admin)] + [str(a) for a in args],
                                  input=password, capture_output=True, timeout=30)
        else:
            done = tool.run(*args, stdin=stdin)
        if done.returncode != status or text not in done.stderr.decode() + done.stdout.decode():
            fail("configure, %s: gave %d %r" % (what, done.returncode, done.stderr))
        if victim.read_bytes() != b"victim":
            fail("configure, %s: wrote through a link" % what)
        if any(p.name.endswith(".part") for p in work.iterdir()):
            fail("configure, %s: left a working file" % what)

    os.symlink(victim, work / "linked.exe")
    attempt("OUT a link", work / "linked.exe", 1, "is a symbolic link, not a regular file")
    attempt("OUT a FIFO", fifo, 1, "is a FIFO, not a regular file")
    if device:
        attempt("OUT a device", device, 1, "is a device, not a regular file")
        if not stat.S_ISCHR(os.lstat(device).st_mode):
            fail("configure replaced a device node")
    attempt("IN a FIFO", out, 1, "is not a regular file", launcher_path=fifo)
    attempt("the workgroup file a FIFO", out, 1,
            "the workgroup file is not a regular file", workgroup_path=fifo)
    with open("/dev/zero", "rb") as zero:
        attempt("a password from /dev/zero", out, 2, "longer than 1024 bytes", stdin=zero)
    attempt("a password with a NUL", out, 2, "NUL or a CR", password=b"wo\0rd\n")
    attempt("a password with a CR", out, 2, "NUL or a CR", password=b"wo\rrd\n")
    attempt("a password of 1025 bytes", out, 2, "longer than 1024", password=b"p" * 1025 + b"\n")
    out.write_bytes(b"old")
    out.chmod(0o755)
    os.symlink(victim, work / "out.exe.part")
    attempt("OUT.part a link", out, 0, "configured")
    if stat.S_IMODE(out.stat().st_mode) != 0o755 or not stat.S_ISREG(os.lstat(out).st_mode):
        fail("configure did not keep OUT's mode: %o" % out.stat().st_mode)


def main():
    admin, jetwrite, work = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    tool = Tool(admin, jetwrite, work)
    if len(sys.argv) > 4:
        configure(tool, Path(sys.argv[4]))
        print("check_hostile_folder: configure writes OUT only, keeping its mode, "
              "and bounds the password")
    else:
        races(tool)
        files(tool)
        print("check_hostile_folder: two runs take turns; links, FIFOs, devices "
              "and folders are refused in one line; a read-only lock file and the "
              "Windows tool's lock meet each way; the fleet view stays valid")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
