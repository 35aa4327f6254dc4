"""Reads a shortcut (.lnk) file as the Shell Link Binary File Format
describes it, independently of the programs and of Wine's shell: the target
from the link information's local base path, and the string data (working
folder, arguments...).
"""

import struct

HEADER_SIZE = 0x4C
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")

HAS_TARGET_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
IS_UNICODE = 0x80
# The string data in the order they follow one another, each when its flag
# is set.
STRINGS = (("name", 0x04), ("relative_path", 0x08), ("working_dir", 0x10),
           ("arguments", 0x20), ("icon_location", 0x40))


class ShortcutError(ValueError):
    pass


def _c_string(data, at, encoding):
    end = data.index(b"\0", at)
    return data[at:end].decode(encoding)


def read(data, ansi="cp1252"):
    """{"target": ..., "working_dir": ..., ...} of a .lnk file's bytes;
    `ansi` is the code page of the link information's paths."""
    if len(data) < HEADER_SIZE or struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
        raise ShortcutError("not a shortcut: no shell link header")
    if data[4:20] != LINK_CLSID:
        raise ShortcutError("not a shortcut: the header names another class")
    flags = struct.unpack_from("<I", data, 20)[0]
    at = HEADER_SIZE
    if flags & HAS_TARGET_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    found = {}
    if flags & HAS_LINK_INFO:
        size, header_size, info_flags, _, base_at, _, suffix_at = struct.unpack_from(
            "<7I", data, at)
        if info_flags & 1:  # VolumeIDAndLocalBasePath
            found["target"] = (_c_string(data, at + base_at, ansi)
                               + _c_string(data, at + suffix_at, ansi))
            if header_size >= 0x24:
                unicode_at = struct.unpack_from("<I", data, at + 28)[0]
                if unicode_at:
                    end = at + unicode_at
                    while data[end:end + 2] != b"\0\0":
                        end += 2
                    found["target"] = data[at + unicode_at:end].decode("utf-16-le")
        at += size
    # Wine counts a terminating NUL in each string's length, which the
    # format does not ask for; it is not part of the string.
    for name, flag in STRINGS:
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2
            if flags & IS_UNICODE:
                found[name] = data[at:at + 2 * count].decode("utf-16-le")
                at += 2 * count
            else:
                found[name] = data[at:at + count].decode(ansi)
                at += count
            found[name] = found[name].rstrip("\0")
    return found
