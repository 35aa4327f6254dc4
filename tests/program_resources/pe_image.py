"""Reads a 32-bit Windows program (PE32) without Windows.

Only what the checks need: the Windows version the headers ask for, the
import table, the resource tree, the manifests and the version resource's
strings.
"""

import struct

RT_STRING = 6
RT_VERSION = 16
RT_MANIFEST = 24

# Data directories, counted from 96 bytes into a PE32 optional header.
IMPORT_DIRECTORY = 1
RESOURCE_DIRECTORY = 2
DELAY_IMPORT_DIRECTORY = 13


class NotAProgram(Exception):
    pass


class Image:
    """One program file's bytes, its optional header and its sections."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = data = f.read()
        if data[:2] != b"MZ":
            raise NotAProgram("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise NotAProgram("no PE signature")
        count, = struct.unpack_from("<H", data, pe + 6)
        optional_size, = struct.unpack_from("<H", data, pe + 20)
        self.optional = optional = pe + 24
        magic, = struct.unpack_from("<H", data, optional)
        if magic != 0x10B:
            raise NotAProgram("not a 32-bit program (optional header 0x%x)" % magic)
        self.directory_count, = struct.unpack_from("<I", data, optional + 92)
        self.sections = []
        table = optional + optional_size
        for i in range(count):
            _, virtual_size, rva, raw_size, raw_at = struct.unpack_from(
                "<8sIIII", data, table + 40 * i)
            self.sections.append((rva, max(virtual_size, raw_size), raw_at))

    def directory(self, index):
        """(rva, size) of one data directory; (0, 0) when it is absent."""
        if index >= self.directory_count:
            return 0, 0
        return struct.unpack_from("<II", self.data, self.optional + 96 + 8 * index)

    def offset(self, rva):
        for start, size, raw_at in self.sections:
            if start <= rva < start + size:
                return raw_at + rva - start
        raise NotAProgram("address 0x%x lies in no section" % rva)

    def text(self, rva):
        """The NUL-terminated ASCII text at an address."""
        at = self.offset(rva)
        end = self.data.index(b"\0", at)
        return self.data[at:end].decode("ascii")


def required_windows(path):
    """The versions the optional header asks of Windows, as (major, minor):
    {"operating system": ..., "subsystem": ...}."""
    image = Image(path)
    os_major, os_minor, _, _, sub_major, sub_minor = struct.unpack_from(
        "<6H", image.data, image.optional + 40)
    return {"operating system": (os_major, os_minor),
            "subsystem": (sub_major, sub_minor)}


def imports(path):
    """[(library, function)] the loader resolves before the program runs;
    a function imported by number is "#NUMBER"."""
    image = Image(path)
    found = []
    rva, _ = image.directory(IMPORT_DIRECTORY)
    if not rva:
        return found
    at = image.offset(rva)
    while True:
        names, _, _, library_rva, addresses = struct.unpack_from("<5I", image.data, at)
        if not library_rva:
            break
        library = image.text(library_rva)
        # The name table may be missing (old linkers): the address table then
        # holds the same entries until the loader fills it.
        entry = image.offset(names or addresses)
        while True:
            thunk, = struct.unpack_from("<I", image.data, entry)
            if not thunk:
                break
            if thunk & 0x80000000:
                found.append((library, "#%d" % (thunk & 0xFFFF)))
            else:
                found.append((library, image.text(thunk + 2)))  # after the hint
            entry += 4
        at += 20
    return found


def has_delay_imports(path):
    return Image(path).directory(DELAY_IMPORT_DIRECTORY)[0] != 0


def resources(path):
    """Returns {(type, name, language): bytes} for every resource."""
    image = Image(path)
    data = image.data
    found = {}
    root_rva, _ = image.directory(RESOURCE_DIRECTORY)
    if not root_rva:
        return found
    root = image.offset(root_rva)

    def walk(directory, path_so_far):
        named, numbered = struct.unpack_from("<HH", data, directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
            if name & 0x80000000:
                at = root + (name & 0x7FFFFFFF)
                length, = struct.unpack_from("<H", data, at)
                key = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            else:
                key = name
            if target & 0x80000000:
                walk(root + (target & 0x7FFFFFFF), path_so_far + (key,))
            else:
                rva, size = struct.unpack_from("<II", data, root + target)
                at = image.offset(rva)
                found[path_so_far + (key,)] = data[at:at + size]

    walk(root, ())
    return found


def of_type(path, resource_type):
    return [blob for key, blob in resources(path).items() if key[0] == resource_type]


def _version_block(blob, at):
    """One node of the version resource: (key, value, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", blob, at)
    end = at + length
    key_at = at + 6
    key_end = key_at
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = blob[key_at:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length
    value = blob[value_at:value_at + value_size]
    children = []
    child = (value_at + value_size + 3) & ~3
    while child < end:
        node = _version_block(blob, child)
        children.append(node)
        if node[3] <= child:
            break
        child = (node[3] + 3) & ~3
    return key, value, children, end


def version_strings(blob):
    """The name/value pairs of every StringFileInfo table."""
    key, _, children, _ = _version_block(blob, 0)
    if key != "VS_VERSION_INFO":
        raise NotAProgram("version resource begins with %r" % key)
    strings = {}
    for child_key, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, entries, _ in tables:
            for name, value, _, _ in entries:
                strings[name] = value.decode("utf-16-le").rstrip("\0")
    return strings
