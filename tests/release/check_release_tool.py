#!/usr/bin/env python3
"""Checks the release preset's zelmora-admin, the tool a file server runs:
optimised without sanitizers, statically linked, and doing its work (a
publish, then a refusal that changes nothing).

Usage: check_release_tool.py ZELMORA_ADMIN JETWRITE WORK_DIR
"""

import hashlib
import shutil
import subprocess
import sys
from pathlib import Path


def fail(message):
    print("check_release_tool: " + message, file=sys.stderr)
    sys.exit(1)


def run(*args):
    return subprocess.run([str(a) for a in args], capture_output=True, timeout=120,
                          stdin=subprocess.DEVNULL)


def database(jetwrite, path, ver):
    csv = path.with_suffix(".csv")
    csv.write_text('ver:text,ver_date:datetime\n"%s",2026-01-15\n' % ver)
    if run(jetwrite, path, "--format", "3", "msysver=%s" % csv).returncode != 0:
        fail("jetwrite failed")
    return path


def has_interpreter(binary):
    """Whether an ELF file names a dynamic loader (a PT_INTERP header)."""
    if binary[:4] != b"\x7fELF":
        fail("the release tool is not an ELF program")
    wide, order = binary[4] == 2, "little" if binary[5] == 1 else "big"
    number = lambda at, size: int.from_bytes(binary[at:at + size], order)
    table = number(0x20, 8) if wide else number(0x1C, 4)
    entry_size = number(0x36 if wide else 0x2A, 2)
    count = number(0x38 if wide else 0x2C, 2)
    return any(number(table + i * entry_size, 4) == 3 for i in range(count))


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def main():
    admin, jetwrite, work = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    if not admin.exists():
        fail("%s is missing: build the release preset first" % admin)
    binary = admin.read_bytes()
    if b"__asan_init" in binary or b"__ubsan_handle" in binary:
        fail("the release tool is built with sanitizers")
    if has_interpreter(binary):
        fail("the release tool is linked dynamically")
    version = run(admin, "--version")
    if version.returncode != 0 or not version.stdout.startswith(b"zelmora-admin "):
        fail("--version printed %r" % version.stdout)

    shutil.rmtree(work, ignore_errors=True)
    share = work / "share"
    share.mkdir(parents=True)
    v1 = database(jetwrite, work / "v1.mde", "1")
    v2 = database(jetwrite, work / "v2.mde", "2")
    for new in (v1, v2):
        done = run(admin, "publish", new, share)
        if done.returncode != 0:
            fail("publish failed: %r" % done.stderr)
    # The lock file publish holds stays, empty, after the first run.
    listing = {p.name: digest(p) for p in share.iterdir() if p.name != "~zelmora-admin.lock"}
    masters = dict(listing)
    if (masters.pop("zelmora.mde.digest", None) is None
            or masters != {"zelmora.mde": digest(v2), "zelmora.mde.previous": digest(v1)}):
        fail("after two publishes the folder holds %s" % sorted(listing))
    verified = run(admin, "verify", share)
    if verified.returncode != 0:
        fail("verify of the published master gave %r" % verified)
    refused = run(admin, "publish", v1, share)
    if refused.returncode != 1 or refused.stderr.count(b"\n") != 1:
        fail("publishing a lower version gave %r" % refused)
    if {p.name: digest(p) for p in share.iterdir() if p.name != "~zelmora-admin.lock"} \
            != listing:
        fail("a refused publish changed the folder")
    shutil.rmtree(work, ignore_errors=True)
    print("check_release_tool: static, optimised, publishes and refuses as it should")


if __name__ == "__main__":
    main()
