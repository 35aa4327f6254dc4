#!/usr/bin/env python3
"""Checks what Windows reads from our built programs before it starts them.

Wine has no User Account Control, so nothing here can be watched at run time:
the rules are checked on the built .exe files themselves (not on the source
templates), the way Windows reads them.

1. The embedded manifest declares no requested execution level, so a
   standard user's writes to the system folder and Program Files are
   virtualized; it still gives the common controls and the supported Windows
   versions.
2. Neither the file name, the version resource's strings, the manifest nor a
   string table holds a word by which Windows would take the program for an
   installer and ask for elevation.

Usage: check_programs.py PROGRAM.exe...
"""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_image  # noqa: E402

# Lower-case stems; "instal" also catches "installer" and "uninstall".
INSTALLER_WORDS = ("instal", "setup", "update", "upgrade", "patch")
COMMON_CONTROLS = "Microsoft.Windows.Common-Controls"
# Vista, 7, 8, 8.1, 10 and 11.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}
# What the launcher has always declared: 7 and later.
REQUIRED_OS = SUPPORTED_OS - {"{e2011457-1546-43c5-a5fe-008deee3d3f0}"}


def local_name(tag):
    return tag.rsplit("}", 1)[-1]


def installer_words(where, text):
    found = [w for w in INSTALLER_WORDS if w in text.lower()]
    return ["%s holds %s" % (where, ", ".join(repr(w) for w in found))] if found else []


def string_table_texts(blob):
    """The 16 counted UTF-16 strings of one string-table block."""
    texts, at = [], 0
    while at + 2 <= len(blob):
        length = int.from_bytes(blob[at:at + 2], "little")
        texts.append(blob[at + 2:at + 2 + 2 * length].decode("utf-16-le", "replace"))
        at += 2 + 2 * length
    return texts


def check(path):
    problems = []
    name = os.path.basename(path)
    problems += installer_words("the file name", name)

    manifests = pe_image.of_type(path, pe_image.RT_MANIFEST)
    if len(manifests) != 1:
        return problems + ["%d manifests embedded, expected 1" % len(manifests)]
    manifest_text = manifests[0].decode("utf-8")
    problems += installer_words("the manifest", manifest_text)
    root = ElementTree.fromstring(manifest_text)
    elements = list(root.iter())
    for element in elements:
        if local_name(element.tag) in ("trustInfo", "requestedExecutionLevel",
                                       "requestedPrivileges"):
            problems.append("the manifest declares <%s>" % local_name(element.tag))
    if not any(local_name(e.tag) == "assemblyIdentity" and e.get("name") == COMMON_CONTROLS
               and e.get("version", "").startswith("6.") for e in elements):
        problems.append("the manifest lost the common controls 6 dependency")
    declared = {e.get("Id", "").lower() for e in elements if local_name(e.tag) == "supportedOS"}
    if not REQUIRED_OS <= declared:
        problems.append("the manifest lost supported Windows versions %s"
                        % sorted(REQUIRED_OS - declared))

    versions = pe_image.of_type(path, pe_image.RT_VERSION)
    if len(versions) != 1:
        return problems + ["%d version resources, expected 1" % len(versions)]
    strings = pe_image.version_strings(versions[0])
    if not strings:
        problems.append("the version resource holds no strings")
    for key, value in strings.items():
        problems += installer_words("version string %s" % key, key + " " + value)
    if strings.get("OriginalFilename", "").lower() != name.lower():
        problems.append("OriginalFilename %r is not the file's name"
                        % strings.get("OriginalFilename"))

    for blob in pe_image.of_type(path, pe_image.RT_STRING):
        for text in string_table_texts(blob):
            problems += installer_words("a string table entry", text)
    return problems


def main(paths):
    if not paths:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    failed = False
    for path in paths:
        try:
            problems = check(path)
        except (OSError, pe_image.NotAProgram, ElementTree.ParseError) as error:
            problems = ["cannot be read: %s" % error]
        if problems:
            failed = True
            for problem in problems:
                print("%s: %s" % (path, problem))
        else:
            print("%s: no requested execution level; no installer words" % path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
