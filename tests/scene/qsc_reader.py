#!/usr/bin/env python3
"""Independent reader of saved scene files (.qsc), written from the file
layout alone: the file must decode as UTF-8 (strictly), start with the
magic line, one name line, a self_gravity line of true or false and a
grav_g line of a fixed-point number; then every TARGET line must be
followed by its KIND line (a KIND_BP line by as many blueprint lines as it
counts) and every PROJ line by PROJ_NOBP or PROJ_BP with its lines. For each
file it prints the name on one line and the numbers of targets and
projectiles on the next, for the test to compare.

Usage: qsc_reader.py FILE...
Exit status 0 with the summaries on standard output, 1 with the first
problem on standard error.
"""

import re
import sys

NUMBER = re.compile(r"-?\d+\.\d+")
KINDS = ("KIND_BOX|", "KIND_ELLIPSE|", "KIND_RING|", "KIND_WEDGE|", "KIND_COMP|", "KIND_PLANET|")


def read(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    assert text.endswith("\n"), "the last line has no line break"
    lines = text[:-1].split("\n")
    assert len(lines) >= 4, f"{len(lines)} lines, fewer than the header"
    assert lines[0] == "QUILM_SCENE_V1", f"magic line {lines[0]!r}"
    assert lines[1].startswith("name="), f"name line {lines[1]!r}"
    assert lines[2] in ("self_gravity=true", "self_gravity=false"), f"line 3 {lines[2]!r}"
    assert lines[3].startswith("grav_g=") and NUMBER.fullmatch(lines[3][7:]), f"line 4 {lines[3]!r}"
    targets = projectiles = 0
    i = 4

    def embedded(count_text, where):
        nonlocal i
        assert count_text.isdigit(), f"{where}: line count {count_text!r}"
        n = int(count_text)
        assert i + n <= len(lines), f"{where}: {n} blueprint lines, {len(lines) - i} left"
        assert n == 0 or lines[i] == "QUILM_BP_V1", f"{where}: blueprint magic {lines[i]!r}"
        i += n

    while i < len(lines):
        line = lines[i]
        i += 1
        if line.startswith("TARGET|"):
            assert len(line.split("|")) == 8, f"line {i}: {line!r}"
            assert i < len(lines), f"line {i}: no KIND line"
            kind = lines[i]
            i += 1
            if kind.startswith("KIND_BP|"):
                embedded(kind[len("KIND_BP|"):], f"line {i}")
            else:
                assert kind.startswith(KINDS), f"line {i}: kind {kind!r}"
            targets += 1
        elif line.startswith("PROJ|"):
            assert len(line.split("|")) == 13, f"line {i}: {line!r}"
            assert i < len(lines), f"line {i}: no blueprint line"
            bp = lines[i]
            i += 1
            if bp.startswith("PROJ_BP|"):
                embedded(bp[len("PROJ_BP|"):], f"line {i}")
            else:
                assert bp == "PROJ_NOBP", f"line {i}: {bp!r}"
            projectiles += 1
        else:
            assert line == "", f"line {i}: {line!r}"
    return lines[1][len("name="):], targets, projectiles


def main():
    for path in sys.argv[1:]:
        try:
            name, targets, projectiles = read(path)
        except (AssertionError, UnicodeDecodeError, OSError) as e:
            print(f"{path}: {e}", file=sys.stderr)
            return 1
        print(name)
        print(f"{targets} {projectiles}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
