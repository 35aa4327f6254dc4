"""Writes the block reader fuzzer's starting inputs into corpus/ beside this
script: blocks as the programs carry them (the demo build's settings, the
archive's block without a site, a site with Arabic values, values as long
as the rules allow, a site that carries its master path and branch, in
Arabic too, and the longest of those), written by tests/wine/launcher_block.py, which knows the
format independently of the programs' code.

    python3 installation/fuzz/make_corpus.py
"""

import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tests" / "wine"))

import launcher_block  # noqa: E402

RELEASE = {"ZELMORA_REQUEST_ADDEND": "42", "ZELMORA_REQUEST_PREFIX": "4",
           "ZELMORA_REQUEST_FRACTION": "2.375", "ZELMORA_REQUEST_WIDTH": "6",
           "ZELMORA_SHIFT_MULTIPLE": "7", "ZELMORA_INSTALLATION": "OFF"}
DEMO = dict(RELEASE, ZELMORA_INSTALLATION="ON", ZELMORA_MASK_KEY="5813",
            ZELMORA_MASK_FILLER="3",
            ZELMORA_MASKED_WORKGROUP="4B594340484B1B5E554F7CB7C1",
            ZELMORA_MASKED_USER="4B4D4656437C0461",
            ZELMORA_MASKED_PASSWORD="60550210414F02569F",
            ZELMORA_MASKED_EXTRA="6B796376696C6772BD6862",
            ZELMORA_SHIFTED_EXTRA1="5B646E69664C", ZELMORA_SHIFTED_EXTRA2="5C646E69664C",
            ZELMORA_HEADER_TAIL="".join("%02X" % b for b in range(24, 100)))


def arabic_site():
    key, filler = "9071", b"\x01\xfe"
    values = dict(RELEASE, ZELMORA_INSTALLATION="ON", ZELMORA_MASK_KEY=key,
                  ZELMORA_MASK_FILLER="2", ZELMORA_MASKED_EXTRA="",
                  ZELMORA_SHIFTED_EXTRA1="", ZELMORA_SHIFTED_EXTRA2="",
                  ZELMORA_REQUEST_FRACTION="0.000001", ZELMORA_SHIFT_MULTIPLE="-999999999",
                  ZELMORA_HEADER_TAIL="A5" * 76)
    for name, plain in (("ZELMORA_MASKED_WORKGROUP", "نظام.mdw"),
                        ("ZELMORA_MASKED_USER", "محاسب"),
                        ("ZELMORA_MASKED_PASSWORD", "كلمة سر")):
        values[name] = launcher_block.mask(plain.encode("cp1256"), key, filler)
    return values


def longest():
    values = dict(DEMO, ZELMORA_MASK_FILLER="64", ZELMORA_REQUEST_ADDEND="999999",
                  ZELMORA_REQUEST_PREFIX="8", ZELMORA_REQUEST_WIDTH="16",
                  ZELMORA_REQUEST_FRACTION="123456789")
    for name in launcher_block.SITE_NAMES[2:8]:
        values[name] = "AB" * 256
    return values


def master():
    return dict(DEMO, ZELMORA_MASTER_PATH="\\\\SERVER\\zelmora\\zelmora.mde",
                ZELMORA_BRANCH="12")


def arabic_master():
    return dict(arabic_site(), ZELMORA_MASTER_PATH="\\\\خادم\\المنظومة\\zelmora.mde",
                ZELMORA_BRANCH="فرع الشمال")


def longest_master():
    # 259 bytes of path, 64 of branch: the most the rules allow, on top of
    # the longest site.
    path = "\\\\S\\" + "ع" * 125 + "x.mde"
    return dict(longest(), ZELMORA_MASTER_PATH=path, ZELMORA_BRANCH="B" * 64)


def main():
    corpus = HERE / "corpus"
    corpus.mkdir(exist_ok=True)
    for name, values in (("release", RELEASE), ("demo", DEMO),
                         ("arabic-site", arabic_site()), ("longest", longest()),
                         ("master", master()), ("arabic-master", arabic_master()),
                         ("longest-master", longest_master())):
        (corpus / name).write_bytes(launcher_block.write(values))


if __name__ == "__main__":
    main()
