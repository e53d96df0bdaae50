#!/usr/bin/env python3
"""Independent reader of saved blueprint files (.qbp): checks the layout
the way another program reading them would (the magic line, one name line,
a WxH size line, then exactly H rows of exactly W codes, each an upper-case
material code or '.'), and prints a summary for the test to compare: the
name, the size, then every code with its number of cells, sorted.

Usage: qbp_reader.py FILE...
Exit status 0 with the summaries on standard output, one after another,
1 with the first problem on standard error.
"""

import re
import sys
from collections import Counter


def read(path):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")
    assert text.endswith("\n"), "the last row has no line break"
    lines = text[:-1].split("\n")
    assert lines[0] == "QUILM_BP_V1", f"magic line {lines[0]!r}"
    assert lines[1].startswith("name="), f"name line {lines[1]!r}"
    size = re.fullmatch(r"size=(\d+)x(\d+)", lines[2])
    assert size, f"size line {lines[2]!r}"
    w, h = int(size.group(1)), int(size.group(2))
    rows = lines[3:]
    assert len(rows) == h, f"{len(rows)} rows for a height of {h}"
    counts = Counter()
    for y, row in enumerate(rows):
        codes = row.split(" ")
        assert len(codes) == w, f"row {y} has {len(codes)} codes for a width of {w}"
        for c in codes:
            assert c == "." or re.fullmatch(r"[A-Z0-9]+", c), f"row {y}: code {c!r}"
            counts[c] += 1
    return lines[1][len("name="):], w, h, counts


def main():
    for path in sys.argv[1:]:
        try:
            name, w, h, counts = read(path)
        except (AssertionError, UnicodeDecodeError, OSError) as e:
            print(f"{path}: {e}", file=sys.stderr)
            return 1
        print(name)
        print(f"{w} {h}")
        for code in sorted(counts):
            print(f"{code} {counts[code]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
