"""Makes the export parser's starting inputs with Wine's own Registry Editor.

    python3 registry/fuzz/make_corpus.py [--win32 build/win32]
                                         [--bench build/native/wine-bench]

A key shaped like the launcher's settings, with what makes an export
awkward (escaped names, the default value, long binary data over
continuation lines, several data types, Arabic names, nested children, a
sibling whose name begins with the key's), goes into the Wine bench's
prefix. The Registry Editor exports it in both of its forms:

- UTF-16 "Windows Registry Editor Version 5.00", by `regedit /e`;
- ANSI "REGEDIT4", which it writes only from its window (Registry, Export,
  type "Win9x/NT4 Registry Files"), through regedit-ansi-export.exe.

The session runs in the Arabic locale, so the ANSI form is code page 1256 as
on the workstations. Each export becomes a few inputs in corpus/ beside this
script, as the fuzzer reads them: a key path on the first line (code page
1256), then the export's bytes. Needs the win32 build (the bench's helper
programs) and the locale ar_SA.UTF-8 (`./run test` makes both).
"""

import argparse
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "tests" / "wine"))

from bench import Bench, BenchError  # noqa: E402

KEY = r"HKEY_CURRENT_USER\Software\ZAV"
SETTINGS = KEY + r"\zelmora"
ARABIC_CHILD = SETTINGS + "\\شركة"


def _hex(data):
    return ",".join("%02x" % b for b in data)


def _text(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


# Value lines as a .reg file (UTF-16) writes them, per key.
CONTENT = [
    (KEY, ['@="default"', '"BRN"="%s"' % _text("فرع طرابلس 3")]),
    (SETTINGS, [
        '"pat"="%s"' % _text("N:\\نسخة الشبكة\\zelmora.mde"),
        '"OPE"="00A1B2"',
        '"New"="Y"',
        '"Empty"=""',
        '"%s"="q"' % _text('with "quotes"'),
        '"%s"="%s"' % (_text("back\\slash\\"), _text("C:\\dir\\")),
        '"Blob"=hex:' + _hex(bytes(range(200))),
        '"Multi"=hex(7):' + _hex("first\0second\0\0".encode("utf-16-le")),
        '"Expand"=hex(2):' + _hex("%SystemRoot%\\x\0".encode("utf-16-le")),
        '"Count"=dword:00000007',
    ]),
    (SETTINGS + r"\Deep\Deeper", ['"x"="1"']),
    (ARABIC_CHILD, ['"اسم"="قيمة"']),
    (KEY + r"\zelmoraX", ['"notmine"="x"']),
    (KEY + r"\Other With Space", []),
]

# The key paths each export is read for: the settings key (values and
# children), the top key in another case with a trailing backslash, and the
# Arabic child.
READ_AS = (("settings", SETTINGS), ("top", KEY.lower() + "\\"), ("arabic", ARABIC_CHILD))


def reg_text():
    lines = ["Windows Registry Editor Version 5.00", "", "[-%s]" % KEY, ""]
    for key, values in CONTENT:
        lines += ["[%s]" % key] + values + [""]
    return "\r\n".join(lines) + "\r\n"


def export_utf16(bench):
    win, host = bench.scratch("export5.reg")
    bench.run_host(["wine", "regedit", "/e", win, KEY], timeout=60, what="regedit /e")
    data = host.read_bytes()
    host.unlink()
    if not data.startswith(b"\xff\xfe" + "Windows Registry Editor Version 5.00".encode("utf-16-le")):
        raise BenchError("regedit /e did not write the UTF-16 form")
    return data


def export_ansi(bench):
    win, host = bench.scratch("export4.reg")
    status = bench.run_host(["wine", bench.TOOLS_WIN + r"\regedit-ansi-export.exe", win, KEY],
                            timeout=120, what="regedit-ansi-export",
                            stderr=bench.dir / "logs" / "regedit-ansi-export.log")
    data = host.read_bytes() if host.exists() else b""
    host.unlink(missing_ok=True)
    if status != 0 or not data.startswith(b"REGEDIT4\r\n"):
        raise BenchError("the Registry Editor did not write the REGEDIT4 form (see %s)"
                         % (bench.dir / "logs" / "regedit-ansi-export.log"))
    return data


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--win32", default=str(ROOT / "build" / "win32"))
    parser.add_argument("--bench", default=str(ROOT / "build" / "native" / "wine-bench"))
    args = parser.parse_args()
    with Bench(args.bench, args.win32, locale="ar_SA.UTF-8",
               log=lambda text: print(text, file=sys.stderr)) as bench:
        bench.reg_import(reg_text())
        try:
            exports = {"regedit5": export_utf16(bench), "regedit4": export_ansi(bench)}
        finally:
            bench.reg_import("Windows Registry Editor Version 5.00\r\n\r\n[-%s]\r\n" % KEY)
    for form, data in exports.items():
        for name, key_path in READ_AS:
            path = HERE / "corpus" / ("wine-%s-%s" % (form, name))
            path.write_bytes(key_path.encode("cp1256") + b"\n" + data)
            print("%s: %d bytes" % (path.relative_to(ROOT), path.stat().st_size))


if __name__ == "__main__":
    main()
