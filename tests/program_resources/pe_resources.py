"""Reads the resources of a 32-bit Windows program (PE32) without Windows.

Only what the checks need: the resource tree, the manifests and the version
resource's strings.
"""

import struct

RT_STRING = 6
RT_VERSION = 16
RT_MANIFEST = 24


class NotAProgram(Exception):
    pass


def _sections(data):
    if data[:2] != b"MZ":
        raise NotAProgram("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise NotAProgram("no PE signature")
    count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    if magic != 0x10B:
        raise NotAProgram("not a 32-bit program (optional header 0x%x)" % magic)
    # Data directory 2 holds the resources; directories start at 96 in PE32.
    resource_rva, resource_size = struct.unpack_from("<II", data, optional + 96 + 2 * 8)
    sections = []
    table = optional + optional_size
    for i in range(count):
        _, virtual_size, rva, raw_size, raw_at = struct.unpack_from(
            "<8sIIII", data, table + 40 * i)
        sections.append((rva, max(virtual_size, raw_size), raw_at))
    return resource_rva, resource_size, sections


def _file_offset(sections, rva):
    for start, size, raw_at in sections:
        if start <= rva < start + size:
            return raw_at + rva - start
    raise NotAProgram("address 0x%x lies in no section" % rva)


def resources(path):
    """Returns {(type, name, language): bytes} for every resource."""
    with open(path, "rb") as f:
        data = f.read()
    root_rva, root_size, sections = _sections(data)
    found = {}
    if not root_rva:
        return found
    root = _file_offset(sections, root_rva)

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
                at = _file_offset(sections, rva)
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
