#!/usr/bin/env python3
"""Runs the ThreadSanitizer build's tests that use threads, and its
zelmora-admin publishing and verifying a real database: any report of
ThreadSanitizer fails the test.

Usage: run_tsan.py TSAN_BUILD JETWRITE WORK_DIR
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

# The unit tests of the code that runs on several threads: the share's
# guard, the host's workers, the digests, publish, two starts at once.
TESTS = [
    ("shareguard_tests", None),
    ("platform_tests", None),
    ("digest_tests", None),
    ("admin_tests", "MasterPublishTest.*:PublishCommands.*"),
    ("launcher_tests", "SilentShare.*"),
]


def fail(message):
    print("run_tsan: " + message, file=sys.stderr)
    sys.exit(1)


def run(command, what, timeout=300):
    env = dict(os.environ)
    # Every report counts; ThreadSanitizer ends the program with status 66.
    env["TSAN_OPTIONS"] = "halt_on_error=1 exitcode=66 second_deadlock_stack=1"
    done = subprocess.run([str(c) for c in command], capture_output=True,
                          timeout=timeout, env=env, stdin=subprocess.DEVNULL)
    output = done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
    if "WARNING: ThreadSanitizer" in output or done.returncode != 0:
        print(output[-20000:])
        fail("%s: status %d%s" % (what, done.returncode,
                                  ", ThreadSanitizer reported"
                                  if "ThreadSanitizer" in output else ""))
    print("%s: no report" % what)


def main():
    if len(sys.argv) != 4:
        fail(__doc__.strip().splitlines()[-1])
    build, jetwrite, work = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    for name, _ in TESTS:
        if not (build / name).exists():
            fail("%s is missing: build the tsan preset first" % (build / name))
    for name, only in TESTS:
        command = [build / name] + (["--gtest_filter=" + only] if only else [])
        run(command, name)

    # A real publish: several megabytes copied with their digest taken on a
    # worker, then read back past the cache on two.
    shutil.rmtree(work, ignore_errors=True)
    share = work / "share"
    share.mkdir(parents=True)
    version = work / "version.csv"
    version.write_text('ver:text,ver_date:datetime\n"7",2026-01-15\n')
    filler = work / "filler.csv"
    filler.write_text("n:long,t:text\n" + "".join(
        '%d,"%s"\n' % (n, "x" * 200) for n in range(40000)))
    database = work / "new.mde"
    made = subprocess.run([str(jetwrite), str(database), "--format", "3",
                           "msysver=%s" % version, "filler=%s" % filler],
                          capture_output=True, timeout=120)
    if made.returncode != 0:
        fail("jetwrite failed: %r" % made.stderr)
    admin = build / "zelmora-admin"
    run([admin, "publish", database, share], "zelmora-admin publish")
    run([admin, "verify", share], "zelmora-admin verify")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
