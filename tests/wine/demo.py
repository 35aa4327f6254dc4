#!/usr/bin/env python3
"""Shows the launcher at work under Wine, for a person to look at.

    python3 tests/wine/demo.py --native build/native --win32 build/win32

Prepares a demo installation on the bench (in the native build tree) and
runs zelmora.exe in a few situations. For each it prints the message boxes
that appeared and the command line Access received, with the workgroup file
name, user name and password shown as <workgroup>, <user>, <password>, and
saves a screenshot of every message box under <native>/demo/.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from bench import Bench  # noqa: E402
from bench_secrets import Secrets  # noqa: E402
from installation import Installation  # noqa: E402
from version_setup import VersionInstallation  # noqa: E402

TITLE = "Zelmora"
M1 = "احد الملفات اللازمة لتشغيل المنظومة غير موجود"
M2 = "لتشغيل المنظومة بجهازك تحتاج الى تثبيت برنامج اكسس 97"
M3 = "ملف تشغيل المنظومة غير موجود"
NOT_CONFIGURED = "برنامج تشغيل المنظومة غير معد بعد، يجب ان يعده مدير النظام اولا"
# Stands for the win32 build's archive/ folder: the release's launcher,
# not configured for a site yet.
ARCHIVE = "archive"

# Marks a situation whose box is the strict-phase failure report.
HELD = "held"
# Marks the update: the notice, then (started with an argument) the report,
# then the launch of the updated copy.
UPDATE = "update"
NOTICE_FLAGS = 0x40 | 0x80000 | 0x100000  # information icon, right, RTL reading

# (file stem, what is shown, installation options, expected message, None
# for a launch, or HELD)
SITUATIONS = (
    ("1-all-present", "All prerequisites present", {}, None),
    ("2-workgroup-missing", "Workgroup file missing", {"workgroup": False}, M1),
    ("3-access-missing", "Access not installed", {"registry": {}}, M2),
    ("4-local-copy-missing", "Local database copy missing", {"database": False}, M3),
    ("5-workgroup-held", "Workgroup file held open by another program", {}, HELD),
    ("6-update", "Newer network copy, launcher started with an argument",
     {"local": {"ver": "3", "ver_date": "2026-01-10"},
      "network": {"ver": "4", "ver_date": "2026-12-01"}}, UPDATE),
    ("7-not-configured", "The release archive's launcher, before zelmora-admin configure",
     {"build": ARCHIVE}, NOT_CONFIGURED),
)


def crop_box(full_png, rect, out_png):
    """A 2x enlargement of the box alone, easier to read than the desktop."""
    left, top, right, bottom = rect
    margin = 8
    geometry = "%dx%d+%d+%d" % (right - left + 2 * margin, bottom - top + 2 * margin,
                                max(left - margin, 0), max(top - margin, 0))
    proc = subprocess.run(["convert", str(full_png), "-crop", geometry, "+repage",
                           "-filter", "point", "-resize", "200%", str(out_png)],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return proc.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", default="build/native", help="native build folder")
    parser.add_argument("--win32", default="build/win32", help="win32 build folder")
    options = parser.parse_args()
    native, win32 = Path(options.native).resolve(), Path(options.win32).resolve()
    os.environ.setdefault("ZELMORA_JETWRITE", str(native / "jetwrite"))
    out_dir = native / "demo"
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True)

    secrets = Secrets(win32, native / "zelmora-admin")
    deviations = []
    print("Zelmora demo under %s" % subprocess.run(
        ["wine", "--version"], capture_output=True, text=True, timeout=60).stdout.strip())
    with Bench(native / "wine-bench", win32, log=print) as bench:
        for stem, heading, setup, expected in SITUATIONS:
            print("\n== %s ==" % heading)
            shots = []

            def on_dialog(record, stem=stem, shots=shots):
                time.sleep(0.3)  # let the box finish painting
                full = out_dir / ("%s-box%d.png" % (stem, record["n"]))
                bench.screenshot(full)
                zoomed = full.with_name(full.stem + "-zoom.png")
                shots.append(full)
                if crop_box(full, record["rect"], zoomed):
                    shots.append(zoomed)

            kind = VersionInstallation if expected is UPDATE else Installation
            if setup.get("build") == ARCHIVE:
                setup = dict(setup, build=win32 / ARCHIVE)
            with kind(bench, secrets, **setup) as inst:
                print("launcher:  %s" % inst.launcher)
                holder = bench.hold_file(inst.workgroup_path) if expected is HELD else None
                if holder is not None:
                    print("another program holds the workgroup file open without sharing")
                started = time.monotonic()
                try:
                    result = inst.run(args=["/report"] if expected is UPDATE else [],
                                      on_dialog=on_dialog)
                finally:
                    if holder is not None:
                        holder.release()
                boxes = result.message_boxes()
                for n, (title, text, flags, icon) in enumerate(boxes, 1):
                    print("message box %d: title %r, flags 0x%08x, icon %s"
                          % (n, secrets.redact(title), flags or 0, "yes" if icon else "no"))
                    print("  text: %s" % secrets.redact(text))
                if not boxes:
                    print("no message box")
                line = inst.standin.wait_started(5 if boxes else 20) if inst.standin else None
                if line is not None:
                    print("Access started (%.1f s after the launcher) with:"
                          % (time.monotonic() - started))
                    print("  %s" % secrets.redact(line))
                    held = inst.standin.open_result() or ""
                    print("  Access %s the local copy"
                          % ("holds" if held.startswith("held ") else "could not open"))
                else:
                    print("Access was not started")
                for shot in shots:
                    print("screenshot: %s" % shot)

                if expected is None:
                    ok = not boxes and line == inst.expected_command_line()
                elif expected is UPDATE:
                    ok = (len(boxes) == 2 and boxes[0][2] == NOTICE_FLAGS
                          and boxes[1][1].startswith("Local Path=")
                          and "New=Y" in boxes[1][1]
                          and line == inst.expected_command_line())
                elif expected is HELD:
                    # Number 32: the file is in use by another process.
                    ok = (len(boxes) == 1 and boxes[0][0] == TITLE and "32" in boxes[0][1]
                          and not secrets.contains_any(boxes[0][1]) and line is None)
                else:
                    ok = [(b[0], b[1]) for b in boxes] == [(TITLE, expected)] and line is None
                print("as expected" if ok else "NOT AS EXPECTED")
                if not ok:
                    deviations.append(heading)
    print()
    if deviations:
        print("Deviations: %s" % ", ".join(deviations))
        return 1
    print("All situations behaved as expected. Screenshots: %s" % out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
