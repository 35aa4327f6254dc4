"""DFS Replication as a branch office meets it, between two host folders (the
hub's replica and the branch's), for the tests; nothing of it ships.

What the model keeps of the engine (DFS Replication FAQ and overview):
- each file replicates on its own, whole, in no set order, after a delay of
  its own (here drawn from a seeded random source);
- only a closed file replicates: one that a process holds open for writing
  waits until it is closed;
- a file is staged (here: copied into a staging folder outside the
  replicated folder, on the same file system) and installed at the replica
  by a rename, keeping its last-write time;
- the default file filter leaves out "~*", "*.bak" and "*.tmp", and a file
  with a second name (a hard link) is not replicated while it has one;
- two replicas changed at once are settled per file: the version saved last
  (the later last-write time) wins, the other is set aside.
"""

import filecmp
import fnmatch
import os
import random
import shutil
import threading
import time
from pathlib import Path

DEFAULT_FILTER = ("~*", "*.bak", "*.tmp")


def left_out(name):
    """True when the default file filter leaves `name` out (patterns match
    whatever the letter case, as on Windows)."""
    name = name.lower()
    return any(fnmatch.fnmatchcase(name, pattern) for pattern in DEFAULT_FILTER)


def _version(stat):
    return (stat.st_size, stat.st_mtime_ns, stat.st_ino, stat.st_ctime_ns)


def open_for_writing(path):
    """True when some process of this machine holds `path` open for writing
    (a program writing it under Wine holds it through its own process)."""
    target = os.path.realpath(path)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        fds = "/proc/%s/fd" % pid
        try:
            names = os.listdir(fds)
        except OSError:
            continue
        for fd in names:
            try:
                if os.readlink(os.path.join(fds, fd)) != target:
                    continue
                with open("/proc/%s/fdinfo/%s" % (pid, fd)) as info:
                    for line in info:
                        if line.startswith("flags:"):
                            if int(line.split()[1], 8) & os.O_ACCMODE != os.O_RDONLY:
                                return True
                            break
            except (OSError, ValueError):
                continue
    return False


def replicated_files(folder):
    """Relative path -> stat of every regular file under `folder` the
    filter lets through."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            if left_out(name):
                continue
            path = Path(root) / name
            try:
                stat = path.lstat()
            except FileNotFoundError:
                continue
            if path.is_file() and not path.is_symlink():
                files[str(path.relative_to(folder))] = stat
    return files


def install(source, target, staging):
    """Stages `source` and installs it at `target` by a rename, with its
    last-write time; False (nothing installed) when the source changed or
    went meanwhile."""
    try:
        before = source.stat()
    except FileNotFoundError:
        return False
    staging.mkdir(parents=True, exist_ok=True)
    staged = staging / ("staged-%d-%s" % (time.monotonic_ns(), target.name))
    try:
        shutil.copyfile(source, staged)
        after = source.stat()
    except FileNotFoundError:
        staged.unlink(missing_ok=True)
        return False
    if _version(after) != _version(before):
        staged.unlink(missing_ok=True)
        return False
    os.utime(staged, ns=(after.st_atime_ns, after.st_mtime_ns))
    target.parent.mkdir(parents=True, exist_ok=True)
    os.replace(staged, target)
    return True


class Replicator:
    """Replicates the changes of `source` into `target` on a thread of its
    own, one file at a time, each after a random delay up to `max_delay`
    seconds drawn from `random.Random(seed)`. `arrivals` lists what was
    installed (or removed) at the target, in order, with the time."""

    POLL = 0.02

    def __init__(self, source, target, staging, seed, max_delay=2.0, log=None):
        self.source, self.target = Path(source), Path(target)
        self.staging = Path(staging)
        self.rng = random.Random(seed)
        self.max_delay = max_delay
        self.log = log or (lambda text: None)
        self.arrivals = []
        self._seen = {}      # relative path -> version last noticed at the source
        self._pending = {}   # relative path -> when it is due
        self._paused = set()
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = None

    def __enter__(self):
        # What the source holds when replication starts is taken as
        # replicated already: the caller starts from settled replicas.
        for rel, stat in replicated_files(self.source).items():
            self._seen[rel] = _version(stat)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(30)
        return False

    def hold_back(self, *names):
        """Keeps these files from replicating (a backlog) until `release`."""
        with self._lock:
            self._paused.update(names)

    def release(self, *names):
        with self._lock:
            self._paused.difference_update(names)

    def settled(self):
        """True when the target holds every file of the source, as it is,
        and nothing is on its way."""
        with self._lock:
            if self._pending:
                return False
        source, target = replicated_files(self.source), replicated_files(self.target)
        if set(source) != set(target):
            return False
        return all(source[rel].st_size == target[rel].st_size
                   and source[rel].st_mtime_ns == target[rel].st_mtime_ns
                   for rel in source)

    def wait_settled(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.settled():
                return True
            time.sleep(self.POLL)
        return self.settled()

    def _run(self):
        while not self._stop.is_set():
            try:
                self._notice()
                self._deliver()
            except OSError as error:  # a file that went while looked at
                self.log("replication: %s" % error)
            time.sleep(self.POLL)

    def _notice(self):
        now = time.monotonic()
        current = replicated_files(self.source)
        with self._lock:
            for rel, stat in current.items():
                version = _version(stat)
                if self._seen.get(rel) != version:
                    self._seen[rel] = version
                    self._pending.setdefault(rel, now + self.rng.uniform(0, self.max_delay))
            for rel in list(self._seen):
                if rel not in current:
                    del self._seen[rel]
                    self._pending.setdefault(rel, now + self.rng.uniform(0, self.max_delay))

    def _deliver(self):
        now = time.monotonic()
        with self._lock:
            due = sorted((when, rel) for rel, when in self._pending.items()
                         if when <= now and rel not in self._paused)
        for _, rel in due:
            source, target = self.source / rel, self.target / rel
            if not source.exists():
                target.unlink(missing_ok=True)
                self._arrived(rel, "removed")
                continue
            stat = source.stat()
            if stat.st_nlink > 1 or open_for_writing(source):
                continue  # looked at again at the next round
            if install(source, target, self.staging):
                self._arrived(rel, "installed")

    def _arrived(self, rel, what):
        with self._lock:
            self._pending.pop(rel, None)
        self.arrivals.append((time.monotonic(), rel, what))
        self.log("replication: %s %s" % (what, rel))


def settle(first, second, staging, seed, log=None):
    """Two replicas changed while they could not replicate (a closed
    schedule, a line down) meet again: each file is settled on its own, in a
    random order, the one saved last winning on both. Returns the winner of
    each file that differed: relative path -> 0 for `first`, 1 for
    `second`."""
    log = log or (lambda text: None)
    folders = (Path(first), Path(second))
    files = [replicated_files(folder) for folder in folders]
    rng = random.Random(seed)
    names = sorted(set(files[0]) | set(files[1]))
    rng.shuffle(names)
    winners = {}
    for rel in names:
        stats = [f.get(rel) for f in files]
        if all(stats) and _same_file(folders, rel):
            continue
        winner = (0 if stats[1] is None else 1 if stats[0] is None
                  else 1 if stats[1].st_mtime_ns > stats[0].st_mtime_ns else 0)
        loser = 1 - winner
        install(folders[winner] / rel, folders[loser] / rel, staging)
        winners[rel] = winner
        log("settled %s: %s wins" % (rel, folders[winner].name))
    return winners


def _same_file(folders, rel):
    return filecmp.cmp(folders[0] / rel, folders[1] / rel, shallow=False)
