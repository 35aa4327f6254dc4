"""The engine against mdbtools on database files that Access wrote.

For every table of every file, `zelmora-admin rows FILE TABLE` must give the
records `mdb-export -b strip -T '%Y-%m-%d %H:%M:%S' FILE TABLE` gives, value
for value, and `zelmora-admin tables` the tables `mdb-tables` lists. The two
tools print some values differently (dates quoted or not, currency with four
decimals, singles with more digits); those are compared as values of the
column's type, which `mdb-schema` names.

Where mdbtools is wrong and the engine right, the difference is accepted
only in the forms listed below, each with the evidence from the files.

    python3 tests/corpus/mdbtools_compare.py --admin build/native/zelmora-admin \\
        [--corpus ../shared/jet-corpus] [FILE ...]

The Wine bench imports `compare_table` and `compare_tables` to check
zelmora-admin.exe the same way.
"""

import argparse
import decimal
import math
import os
import re
import struct
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DEFAULT_CORPUS = ROOT.parent / "shared" / "jet-corpus"
DATE_FORMAT = "%Y-%m-%d %H:%M:%S"

# Access moves a row that no longer fits its page: the row's slot keeps a
# pointer (offset flag 0x4000) to its new place (flag 0x8000) on another
# page of the table. The engine reads the row in its slot's turn, as the
# pointer stands; mdb-export skips the pointer and prints the row where it
# now lies, later. Per file (and table; None for the list of tables): the
# moved records (by their first field) and the record each follows in the
# slots' order, with the evidence.
MOVED_ROWS = {
    ("overflowTestV2003.mdb", "Table1"): (
        {"row3col3": "row2col1", "row5col2": "row4col1"},
        "slots 2 and 4 of page 27 point to row 0 of pages 28 and 31, which "
        "hold row3 and row5 (row1, row2, row4, row6 and row7 stay in slots "
        "0, 1, 3, 5 and 6)"),
    ("testIndexCodesV1997.mdb", None): (
        {"Table10_desc": "Table10", "Table12_desc_desc": "Table12_desc_asc"},
        "catalog slots 25 and 30 of page 18 point to rows 19 and 20 of page "
        "124, the entries of Table10_desc and Table12_desc_desc"),
}


def slot_order(items, moves, key=lambda item: item):
    """`items` (mdb-export's order) with each moved item, found by `key`,
    put back after the item it follows in its page's slots; None when one
    is missing."""
    items = list(items)
    for moved, after in moves.items():
        at = [key(item) for item in items]
        if moved not in at or after not in at:
            return None
        item = items.pop(at.index(moved))
        items.insert([key(i) for i in items].index(after) + 1, item)
    return items



def c1_shown_as_question_marks(ours, theirs):
    """Bytes that Windows' code page 1252 maps to C1 control characters (its
    conversion table; Access stored U+0081 as 0x81 in testIndexCodesV1997's
    Table1 row129, beside a real "?" (0x3F) in row128): mdb-export prints
    "?" for them, which reads as another value; the engine gives the control
    character, as Windows does. True when that is the only difference."""
    return len(ours) == len(theirs) and all(
        a == b or (b == "?" and 0x80 <= ord(a) <= 0x9F) for a, b in zip(ours, theirs))


# mdb-export prints every date before 1900 as "1900-01-00 00:00:00", a date
# that does not exist. The engine reads the stored OLE Automation date
# (days since 1899-12-30, the fraction the time of day), e.g. -94.43003472
# in testIndexCodesV1997's Table6 row14, which is 1899-09-27 10:19:15.
MDBTOOLS_EARLY_DATE = "1900-01-00 00:00:00"


class Mismatch(AssertionError):
    pass


def jet3_code_page(path):
    """The code page a Jet 3 file's header declares (None for Jet 4): the
    header is masked with RC4 from offset 0x18, key C7 DA 39 6B, and the
    code page is the 16-bit number at 0x3C."""
    with open(path, "rb") as f:
        head = f.read(0x40)
    if len(head) < 0x40 or head[0x14] != 0:
        return None
    key = bytes((0xC7, 0xDA, 0x39, 0x6B))
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % 4]) & 0xFF
        state[i], state[j] = state[j], state[i]
    stream = []
    a = b = 0
    for _ in range(0x40 - 0x18):
        a = (a + 1) & 0xFF
        b = (b + state[a]) & 0xFF
        state[a], state[b] = state[b], state[a]
        stream.append(state[(state[a] + state[b]) & 0xFF])
    masked = head[0x3C:0x3E]
    plain = bytes(x ^ stream[0x3C - 0x18 + k] for k, x in enumerate(masked))
    return struct.unpack("<H", plain)[0]


def mdbtools_env(path):
    env = dict(os.environ)
    code_page = jet3_code_page(path)
    if code_page:
        env["MDB_JET3_CHARSET"] = "CP%d" % code_page
    return env


def run(args, env=None):
    proc = subprocess.run(args, capture_output=True, env=env, timeout=300)
    if proc.returncode != 0:
        raise Mismatch("%s failed (%d): %s" % (" ".join(map(str, args)), proc.returncode,
                                               proc.stderr.decode("utf-8", "replace").strip()))
    return proc.stdout.decode("utf-8")


def mdb_tables(path):
    return [line for line in run(["mdb-tables", "-1", str(path)],
                                 mdbtools_env(path)).splitlines() if line]


def mdb_export(path, table):
    return run(["mdb-export", "-b", "strip", "-T", DATE_FORMAT, str(path), table],
               mdbtools_env(path))


def column_types(path, table):
    """Column name -> type word as mdb-schema names it ("Text", "Single",
    "Replication ID", ...)."""
    schema = run(["mdb-schema", "--no-relations", "-T", table, str(path), "access"],
                 mdbtools_env(path))
    types = {}
    for match in re.finditer(r"^\t\[(.*)\]\t+([A-Za-z /]+?)(?: \(|,| NOT NULL|\s*$)",
                             schema, re.M):
        types[match.group(1)] = match.group(2).strip()
    return types


class Cell:
    """One CSV field: its text and whether it was quoted."""

    def __init__(self, text, quoted):
        self.text, self.quoted = text, quoted

    def __repr__(self):
        return '"%s"' % self.text if self.quoted else self.text


def parse_csv(text):
    """Lines of Cells. Quoting decides null ("") from empty text (\"\")."""
    rows, row, field, quoted, i = [], [], [], False, 0
    in_quotes = False
    while i < len(text):
        c = text[i]
        if in_quotes:
            if c == '"':
                if text[i + 1:i + 2] == '"':
                    field.append('"')
                    i += 1
                else:
                    in_quotes = False
            else:
                field.append(c)
        elif c == '"':
            in_quotes = quoted = True
        elif c == ",":
            row.append(Cell("".join(field), quoted))
            field, quoted = [], False
        elif c == "\n" or c == "\r":
            if c == "\r" and text[i + 1:i + 2] == "\n":
                i += 1
            row.append(Cell("".join(field), quoted))
            rows.append(row)
            row, field, quoted = [], [], False
        else:
            field.append(c)
        i += 1
    if field or row or quoted:
        row.append(Cell("".join(field), quoted))
        rows.append(row)
    return rows


def _number(text):
    return decimal.Decimal(text)


def same_value(kind, ours, theirs):
    """None when the two cells hold the same value of type `kind`, else why
    not. `kind` is mdb-schema's word for the column's type."""
    if not ours.text and not ours.quoted:  # null (or binary, stripped)
        if kind in ("OLE", "Binary"):
            return None if not theirs.text else "binary"
        return None if not theirs.text and not theirs.quoted else "null against a value"
    if kind in ("Text", "Memo/Hyperlink"):
        if not theirs.quoted or not ours.quoted:
            return "text quoting"
        if ours.text == theirs.text or c1_shown_as_question_marks(ours.text, theirs.text):
            return None
        return "text"
    if kind == "Replication ID":
        # mdb-export -b strip prints GUIDs as empty texts.
        return None if re.fullmatch(r"\{[0-9A-F-]{36}\}", ours.text) and not theirs.text \
            else "GUID"
    if kind == "DateTime":
        if ours.text == theirs.text:
            return None
        if theirs.text == MDBTOOLS_EARLY_DATE and ours.text < "1900-01-01":
            return None
        return "date"
    if kind in ("Single", "Double"):
        try:
            a, b = float(ours.text), float(theirs.text)
        except ValueError:
            return "number"
        if kind == "Single":
            pack = lambda x: struct.pack("<f", x)
            return None if pack(a) == pack(b) else "single"
        return None if math.isclose(a, b, rel_tol=1e-15, abs_tol=0) else "double"
    try:
        return None if _number(ours.text) == _number(theirs.text) else kind
    except decimal.InvalidOperation:
        return None if ours.text == theirs.text else kind


def _first_text(row):
    """A record's first non-empty field, which names it in MOVED_ROWS."""
    return next((cell.text for cell in row if cell.text), "")


def compare_table(name, types, ours_csv, theirs_csv, moves=None):
    """Raises Mismatch unless the two exports hold the same records in the
    same order; `moves` (from MOVED_ROWS) puts mdb-export's moved records
    back in their slots' order first."""
    ours, theirs = parse_csv(ours_csv), parse_csv(theirs_csv)
    if not ours or not theirs:
        raise Mismatch("%s: an export is empty" % name)
    header = [c.text for c in theirs[0]]
    if [c.text for c in ours[0]] != header:
        raise Mismatch("%s: columns %s, mdb-export %s" % (name, [c.text for c in ours[0]], header))
    if len(ours) != len(theirs):
        raise Mismatch("%s: %d records, mdb-export %d" % (name, len(ours) - 1, len(theirs) - 1))
    expected = theirs[1:]
    if moves:
        expected = slot_order(expected, moves, _first_text)
        if expected is None:
            raise Mismatch("%s: the moved records are not where the file has them" % name)
    for number, (a, b) in enumerate(zip(ours[1:], expected), 1):
        problem = _rows_equal(types, header, a, b)
        if problem:
            raise Mismatch("%s record %d: %s\n  ours:       %s\n  mdb-export: %s"
                           % (name, number, problem, a, b))


def _rows_equal(types, header, a, b):
    if len(a) != len(header) or len(b) != len(header):
        return "field count"
    for column, x, y in zip(header, a, b):
        why = same_value(types.get(column, "Text"), x, y)
        if why:
            return "%s (%s)" % (column, why)
    return None


def compare_tables(file_name, ours, theirs):
    """`ours` and `theirs`: table names in the order each tool lists them."""
    moves = MOVED_ROWS.get((file_name, None))
    expected = slot_order(theirs, moves[0]) if moves else theirs
    if ours != expected:
        raise Mismatch("%s: tables %s, mdb-tables %s" % (file_name, ours, theirs))


def check_file(admin, path):
    """Compares every table of one file; returns the number of records."""
    name = Path(path).name
    ours_tables = run(list(admin) + ["tables", str(path)]).splitlines()
    theirs_tables = mdb_tables(path)
    compare_tables(name, ours_tables, theirs_tables)
    records = 0
    for table in theirs_tables:
        ours = run(list(admin) + ["rows", str(path), table])
        theirs = mdb_export(path, table)
        compare_table("%s %s" % (name, table), column_types(path, table), ours, theirs,
                      MOVED_ROWS.get((name, table), (None,))[0])
        records += ours.count("\n") - 1
    return records


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--admin", required=True, help="the native zelmora-admin")
    parser.add_argument("--corpus", default=str(DEFAULT_CORPUS))
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    corpus = Path(args.corpus)
    files = [corpus / f for f in args.files] or sorted(corpus.glob("*.mdb"))
    if not files:
        print("no database files in %s" % corpus, file=sys.stderr)
        return 1
    failures = 0
    for path in files:
        try:
            records = check_file([args.admin], path)
            print("%-32s same as mdbtools (%d records)" % (path.name, records))
        except Mismatch as problem:
            failures += 1
            print("%-32s DIFFERS: %s" % (path.name, problem))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
