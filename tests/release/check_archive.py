#!/usr/bin/env python3
"""Makes the win32 build's archive with CPack and checks what it holds: the
two programs of the release, carrying no site's values (each has one
installation block, whole, without a site, with the build's request
constants), the README, and the installation guide in English and Arabic,
readable in Notepad (UTF-8 with a byte-order mark, CR LF), and nothing else
(no helper program of the test bench).

Usage: check_archive.py WIN32_BUILD_DIR WORK_DIR README.md
"""

import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "wine"))
import launcher_block  # noqa: E402
from bench_secrets import read_cache  # noqa: E402

GUIDE_FACTS = {
    # What every guide must tell: configuring the launcher for the site and
    # for a new release, where the files go, the registry values, how to
    # publish.
    "INSTALL-en.txt": ("zelmora-admin.exe configure", "--workgroup-file", "--user",
                       "--like", "C:\\Zelmora", "System32", "SysWOW64",
                       "BidiEx32\\Application", "\"pat\"", "\"BRN\"",
                       "zelmora-admin.exe publish", "zelmora-admin publish", "rollback",
                       "status", "Branch offices on DFS", "~zelmora-admin.lock"),
    "INSTALL-ar.txt": ("zelmora-admin.exe configure", "--workgroup-file", "--user",
                       "--like", "C:\\Zelmora", "System32", "SysWOW64",
                       "BidiEx32\\Application", "\"pat\"", "\"BRN\"",
                       "zelmora-admin.exe publish", "zelmora-admin publish", "rollback",
                       "status", "نشر نسخة جديدة", "مجلد النظام", "إعداد برنامج التشغيل",
                       "المكاتب الفرعية على DFS", "~zelmora-admin.lock"),
}


def check_release_block(program, name, cache):
    """One whole block without a site, with the build's request constants."""
    try:
        values = launcher_block.read(program)
    except launcher_block.BlockError as error:
        fail("%s: %s" % (name, error))
    if values.get("ZELMORA_INSTALLATION") != "OFF":
        fail("%s in the archive carries a site's values" % name)
    for setting in launcher_block.RELEASE_NAMES:
        if values.get(setting) != cache.get(setting):
            fail("%s in the archive has another %s than the build" % (name, setting))


def fail(message):
    print("check_archive: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    win32, work, readme = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    config = win32 / "CPackConfig.cmake"
    if not config.exists():
        fail("%s is missing: configure and build the win32 preset first" % config)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    proc = subprocess.run(["cpack", "--config", str(config), "-B", str(work)],
                          capture_output=True, timeout=240)
    if proc.returncode != 0:
        fail("cpack failed: " + proc.stderr.decode(errors="replace"))
    archives = list(work.glob("zelmora-*-win32.zip"))
    if len(archives) != 1:
        fail("expected one zelmora-VERSION-win32.zip, found %s" % archives)
    with zipfile.ZipFile(archives[0]) as archive:
        names = sorted(archive.namelist())
        top = archives[0].stem + "/"
        expected = sorted(top + name for name in (
            "zelmora.exe", "zelmora-admin.exe", "README.md", "INSTALL-en.txt",
            "INSTALL-ar.txt"))
        if names != expected:
            fail("the archive holds %s, expected %s" % (names, expected))
        cache = read_cache(win32 / "CMakeCache.txt")
        for program in ("zelmora.exe", "zelmora-admin.exe"):
            packed = archive.read(top + program)
            if packed != (win32 / "archive" / program).read_bytes():
                fail(program + " in the archive is not the release's one built")
            check_release_block(packed, program, cache)
        if archive.read(top + "README.md") != readme.read_bytes():
            fail("README.md in the archive is not the project's")
        for guide, facts in GUIDE_FACTS.items():
            raw = archive.read(top + guide)
            if not raw.startswith(b"\xef\xbb\xbf"):
                fail(guide + " lacks the byte-order mark Notepad needs for UTF-8")
            if re.search(rb"(?<!\r)\n", raw):
                fail(guide + " has a line end without CR")
            text = raw[3:].decode("utf-8")
            for fact in facts:
                if fact not in text:
                    fail("%s does not mention %r" % (guide, fact))
    print("check_archive: %s holds the %d expected files" % (archives[0].name, len(names)))


if __name__ == "__main__":
    main()
