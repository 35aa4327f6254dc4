#!/usr/bin/env python3
"""Checks `configure` of the release preset's zelmora-admin (the native tool
a file server or an administrator's Linux machine runs) on the win32
archive's launcher:

- the tool itself carries no site's values, so a command that needs them
  and finds no launcher says so (exit 1);
- the password as one line of standard input: OUT.exe carries a configured
  block whose values unmask to what was given, its other bytes are IN.exe's,
  no plain secret is in its bytes, the output or a file left beside it, and
  `request-code --launcher` uses the constants given;
- the password typed on a terminal: asked twice and never shown; two that
  differ are refused and nothing is written.

Usage: check_configure.py ZELMORA_ADMIN ARCHIVE_ZELMORA_EXE WORK_DIR
"""

import datetime
import os
import pty
import select
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "wine"))
import launcher_block  # noqa: E402

# "system.mdw", "accountant", "secret word 7" in Arabic; the password also
# holds a space.
WORKGROUP = "نظام.mdw"
USER = "محاسب"
PASSWORD = "كلمة سر 7"
REQUEST = {"--request-addend": "17", "--request-prefix": "3",
           "--request-fraction": "1.625", "--request-width": "5"}


def fail(message):
    print("check_configure: " + message, file=sys.stderr)
    sys.exit(1)


def secrets_in(data):
    found = []
    for secret in (WORKGROUP, USER, PASSWORD):
        for encoding in ("utf-8", "cp1256", "utf-16-le"):
            if secret.encode(encoding) in data:
                found.append("%s (%s)" % ({WORKGROUP: "workgroup", USER: "user",
                                          PASSWORD: "password"}[secret], encoding))
    return found


def configure_from_input(admin, archive, work):
    site = work / "site"
    site.mkdir()
    workgroup = site / WORKGROUP
    header = bytes(range(0x80, 0x80 + 76))
    workgroup.write_bytes(b"\0" * 24 + header + b"w" * 4000)
    out = work / "zelmora.exe"
    args = [str(admin), "configure", str(archive), str(out), "--workgroup-file",
            str(workgroup), "--user", USER]
    for option, value in REQUEST.items():
        args += [option, value]
    done = subprocess.run(args, input=(PASSWORD + "\n").encode(), capture_output=True,
                          timeout=60)
    if done.returncode != 0:
        fail("configure failed: %r" % done.stderr)
    if done.stdout != ("configured %s\n" % out).encode() or done.stderr:
        fail("configure printed %r %r" % (done.stdout, done.stderr))
    if sorted(p.name for p in work.iterdir()) != ["site", "zelmora.exe"]:
        fail("configure left %s" % sorted(p.name for p in work.iterdir()))
    before, after = archive.read_bytes(), out.read_bytes()
    at = launcher_block.the_block(before)
    if (len(after) != len(before) or after[:at] != before[:at]
            or after[at + launcher_block.SIZE:] != before[at + launcher_block.SIZE:]):
        fail("OUT.exe differs from IN.exe outside the block")
    if secrets_in(after):
        fail("OUT.exe holds a plain secret: %s" % secrets_in(after))
    values = launcher_block.read(after)
    if launcher_block.site_secrets(after) != {"workgroup": WORKGROUP, "user": USER,
                                              "password": PASSWORD}:
        fail("OUT.exe's values do not unmask to what was given")
    if values["ZELMORA_HEADER_TAIL"] != header.hex().upper():
        fail("OUT.exe's header is not the workgroup file's bytes 24-99")
    for option, value in REQUEST.items():
        if values["ZELMORA_" + option[2:].upper().replace("-", "_")] != value:
            fail("OUT.exe does not carry the %s given" % option)
    date = datetime.date(2027, 6, 9)
    code = subprocess.run([str(admin), "request-code", date.isoformat(), "--launcher",
                           str(out)], capture_output=True, timeout=60)
    expected = launcher_block.request_code(date, values)
    if code.returncode != 0 or code.stdout.decode().strip() != expected:
        fail("request-code --launcher gave %r, expected %s" % (code, expected))
    return out


def talk(args, answers, seconds=30):
    """Runs a program on a terminal, typing each answer after its prompt;
    returns (exit status, everything the terminal showed)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(args[0], args)
    shown, deadline = b"", time.monotonic() + seconds
    pending = list(answers)
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
            if pending and shown.count(b": ") > len(answers) - len(pending):
                os.write(fd, (pending.pop(0) + "\n").encode())
        else:
            os.kill(pid, 9)
            fail("%s did not end on the terminal" % args[1])
    finally:
        _, status = os.waitpid(pid, 0)
        os.close(fd)
    return os.waitstatus_to_exitcode(status), shown


def configure_on_terminal(admin, archive, like, work):
    out = work / "terminal.exe"
    args = [str(admin), "configure", str(archive), str(out), "--like", str(like),
            "--ask-password"]
    status, shown = talk(args, [PASSWORD, PASSWORD])
    if status != 0 or shown.count(b"assword") != 2:
        fail("typed twice, configure gave %d and showed %r" % (status, shown))
    if PASSWORD.encode() in shown:
        fail("the terminal showed the password as it was typed")
    if launcher_block.site_secrets(out.read_bytes())["password"] != PASSWORD:
        fail("the typed password is not the one in OUT.exe")
    out.unlink()
    status, shown = talk(args, [PASSWORD, PASSWORD + "x"])
    if status != 2 or b"the two passwords differ" not in shown or out.exists():
        fail("two different passwords gave %d, %r" % (status, shown))


def main():
    admin, archive, work = (Path(a) for a in sys.argv[1:4])
    for program in (admin, archive):
        if not program.exists():
            fail("%s is missing: build the release and win32 presets first" % program)
    if launcher_block.read(admin.read_bytes())["ZELMORA_INSTALLATION"] != "OFF":
        fail("the release tool carries a site's values")
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    alone = subprocess.run([str(admin), "request-code"], capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=60)
    if alone.returncode != 1 or b"--launcher PATH" not in alone.stderr:
        fail("request-code without a launcher gave %r" % alone)
    like = configure_from_input(admin, archive, work)
    configure_on_terminal(admin, archive, like, work)
    shutil.rmtree(work, ignore_errors=True)
    print("check_configure: configured from standard input and from a terminal, "
          "no secret shown or written in the clear")


if __name__ == "__main__":
    main()
