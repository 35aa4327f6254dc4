"""The installation block a program carries (installation/installation_block.h
describes it), read and written here independently of the programs' own
code: to check what `configure` wrote, to damage a copy on purpose, and to
take a configured launcher's secrets for a test.
"""

import decimal
import hashlib
import re

MARKER = b"ZELMORA:SITE-DATA:7Qk2Xv9Lm4Rt8w"
SIZE = 4096
CHECK_AT = SIZE - 64

RELEASE_NAMES = ("ZELMORA_REQUEST_ADDEND", "ZELMORA_REQUEST_PREFIX",
                 "ZELMORA_REQUEST_FRACTION", "ZELMORA_REQUEST_WIDTH",
                 "ZELMORA_SHIFT_MULTIPLE")
SITE_NAMES = ("ZELMORA_MASK_KEY", "ZELMORA_MASK_FILLER", "ZELMORA_MASKED_WORKGROUP",
              "ZELMORA_MASKED_USER", "ZELMORA_MASKED_PASSWORD", "ZELMORA_MASKED_EXTRA",
              "ZELMORA_SHIFTED_EXTRA1", "ZELMORA_SHIFTED_EXTRA2", "ZELMORA_HEADER_TAIL")
# A site that gives its master path: format version 2, these lines last.
MASTER_NAMES = ("ZELMORA_MASTER_PATH", "ZELMORA_BRANCH")


class BlockError(ValueError):
    pass


def find(program):
    """Offsets of every marker in a program's bytes."""
    return [m.start() for m in re.finditer(re.escape(MARKER), program)]


def the_block(program):
    """The offset of the program's one block; BlockError otherwise."""
    found = find(program)
    if len(found) != 1:
        raise BlockError("the program holds %d installation blocks" % len(found))
    return found[0]


def write(values):
    """A block from {name: text}: the release's names, ZELMORA_INSTALLATION
    (ON/OFF) and, when ON, the site's; with a ZELMORA_MASTER_PATH, version 2
    and the master's lines (UTF-8)."""
    configured = values["ZELMORA_INSTALLATION"] == "ON"
    with_master = configured and values.get("ZELMORA_MASTER_PATH", "") != ""
    lines = [MARKER.decode(), "ZELMORA_BLOCK_VERSION=%d" % (2 if with_master else 1)]
    lines += ["%s=%s" % (name, values[name]) for name in RELEASE_NAMES]
    lines.append("ZELMORA_INSTALLATION=" + values["ZELMORA_INSTALLATION"])
    if configured:
        lines += ["%s=%s" % (name, values[name]) for name in SITE_NAMES]
    if with_master:
        lines += ["%s=%s" % (name, values.get(name, "")) for name in MASTER_NAMES]
    body = ("\n".join(lines) + "\n").encode("utf-8").ljust(CHECK_AT, b" ")
    if len(body) != CHECK_AT:
        raise BlockError("the values do not fit the block")
    return body + hashlib.sha256(body).hexdigest().encode("ascii")


def read(program):
    """{name: text} of the program's one block; BlockError when it is not
    exactly one block whose check holds."""
    at = the_block(program)
    block = program[at:at + SIZE]
    if len(block) != SIZE:
        raise BlockError("the block is cut short")
    if hashlib.sha256(block[:CHECK_AT]).hexdigest().encode("ascii") != block[CHECK_AT:]:
        raise BlockError("the block's check does not match")
    lines = block[:CHECK_AT].rstrip(b" ").decode("utf-8").split("\n")
    return dict(line.split("=", 1) for line in lines[1:] if "=" in line)


def _combine(data, key):
    out, position = bytearray(), len(key)
    for byte in data:
        position = len(key) if position <= 1 else position - 1
        out.append(byte ^ ord(key[position - 1]))
    return bytes(out)


def unmask(masked_hex, key, filler):
    data = bytes.fromhex(masked_hex)
    return _combine(data[:len(data) - int(filler)], key)


def mask(plain, key, filler_bytes):
    return (_combine(plain, key) + filler_bytes).hex().upper()


def site_secrets(program):
    """The plain workgroup file name, user and password of a configured
    program (as UTF-8 text, from code page 1256)."""
    values = read(program)
    if values.get("ZELMORA_INSTALLATION") != "ON":
        raise BlockError("the program carries no site's values")
    key, filler = values["ZELMORA_MASK_KEY"], values["ZELMORA_MASK_FILLER"]
    return {role: unmask(values[name], key, filler).decode("cp1256")
            for role, name in (("workgroup", "ZELMORA_MASKED_WORKGROUP"),
                               ("user", "ZELMORA_MASKED_USER"),
                               ("password", "ZELMORA_MASKED_PASSWORD"))}


def request_code(date, values):
    """The request code of `date` with a block's constants, derived here
    from the rule as the launcher and the requester apply it."""
    addend = int(values["ZELMORA_REQUEST_ADDEND"])
    joined = str(date.day + addend) + str(date.month + addend)
    number = int(joined[:int(values["ZELMORA_REQUEST_PREFIX"])], 16)
    product = (decimal.Decimal(number) * decimal.Decimal(values["ZELMORA_REQUEST_FRACTION"])
               ).quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_EVEN)
    return ("%X" % int(product)).rjust(int(values["ZELMORA_REQUEST_WIDTH"]), "0")
