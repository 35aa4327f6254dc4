#!/usr/bin/env python3
"""Checks that Windows XP SP3 can load our built programs.

Before a line of a program runs, the loader checks the Windows version its
headers ask for and resolves every function it imports; one function the
system libraries lack and the program does not start at all, with a system
message in English. So, on the built .exe files:

1. the operating system and subsystem versions in the optional header are at
   most 5.1 (Windows XP);
2. every imported library is one of XP's system libraries below, and every
   imported function is listed in windows_xp_imports.txt with the reason XP
   has it; a function that only later Windows has must be looked up at run
   time instead;
3. nothing is delay-loaded (this check does not read those imports) or
   imported by number (a number names no documented function).

Usage: check_imports.py PROGRAM.exe...
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pe_image  # noqa: E402

WINDOWS_XP = (5, 1)
XP_LIBRARIES = ("kernel32.dll", "advapi32.dll", "user32.dll", "shell32.dll",
                "ole32.dll", "oleaut32.dll", "msvcrt.dll")
TABLE = os.path.join(HERE, "windows_xp_imports.txt")
MISSING_SECTION = "[missing on Windows XP SP3]"


def read_table(path):
    """({(library, function): reason} XP has, {(library, function): reason} it
    lacks)."""
    present, missing = {}, {}
    section = present
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line == MISSING_SECTION:
                section = missing
                continue
            fields = line.split(None, 2)
            if len(fields) < 3:
                raise ValueError("%s:%d: expected LIBRARY FUNCTION REASON" % (path, number))
            library, function, reason = fields
            if library not in XP_LIBRARIES:
                raise ValueError("%s:%d: %s is not one of XP's system libraries"
                                 % (path, number, library))
            key = (library, function)
            if key in present or key in missing:
                raise ValueError("%s:%d: %s %s listed twice" % (path, number, library, function))
            section[key] = reason
    return present, missing


def check(path, present, missing):
    problems = []
    for what, version in pe_image.required_windows(path).items():
        if version > WINDOWS_XP:
            problems.append("the %s version asked for is %d.%d, above Windows XP's 5.1"
                            % ((what,) + version))
    if pe_image.has_delay_imports(path):
        problems.append("delay-loaded imports, which this check does not read")
    imports = pe_image.imports(path)
    for library, function in imports:
        key = (library.lower(), function)
        if key[0] not in XP_LIBRARIES:
            problems.append("imports %s from %s, which is not one of Windows XP's "
                            "system libraries" % (function, library))
        elif function.startswith("#"):
            problems.append("imports %s from %s by number" % (function, library))
        elif key in missing:
            problems.append("imports %s from %s, which Windows XP SP3 lacks (%s)"
                            % (function, library, missing[key]))
        elif key not in present:
            problems.append("imports %s from %s, which is not in %s: look up its minimum "
                            "supported client and add it there with the reason if "
                            "Windows XP SP3 has it" % (function, library, os.path.basename(TABLE)))
    return problems, len(imports)


def main(paths):
    if not paths:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    present, missing = read_table(TABLE)
    failed = False
    for path in paths:
        try:
            problems, count = check(path, present, missing)
        except (OSError, ValueError, struct.error, pe_image.NotAProgram) as error:
            problems, count = ["cannot be read: %s" % error], 0
        if problems:
            failed = True
            for problem in problems:
                print("%s: %s" % (path, problem))
        else:
            print("%s: asks for Windows 5.1 or earlier; its %d imports are all in "
                  "Windows XP SP3" % (path, count))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
