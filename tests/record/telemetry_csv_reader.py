#!/usr/bin/env python3
"""Independent reader of telemetry CSV exports: parses the file with the
csv module, skipping '#' comment lines, the way an analysis script would,
and checks the layout: the two title lines, the column headers, column
counts, the number of digits after the point in every number, the gauge
ids and labels, and that total_energy is the sum of the three energies.

Usage: telemetry_csv_reader.py FILE TELEMETRY_ROWS GAUGE_ROWS|none

GAUGE_ROWS "none" means the file must have no gauge section at all.
Exit status 0 when everything holds, 1 otherwise.
"""

import csv
import io
import re
import sys

TITLE = "# Quillmere (quilm) \u2014 Continuum Hydrocode Telemetry Export"
GAUGE_TITLE = "# Lagrangian Witness Gauge Waveforms"
TELEMETRY_HEADER = [
    "time_us", "kinetic_energy", "internal_energy", "elastic_energy", "total_energy",
    "peak_pressure_gpa", "max_speed_kms", "spall_fraction", "momentum_x", "momentum_y",
]
TELEMETRY_DIGITS = [4, 6, 6, 6, 6, 3, 3, 5, 6, 6]
GAUGE_HEADER = [
    "gauge_id", "gauge_label", "time_us", "net_pressure_gpa", "von_mises_gpa", "speed_kms",
    "temp_k",
]
GAUGE_DIGITS = [4, 4, 4, 4, 1]


def fixed(text, digits):
    return re.fullmatch(r"-?\d+\.\d{%d}" % digits, text) is not None


def check(path, telemetry_rows, gauge_rows):
    problems = []
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")
    if "\r" in text:
        problems.append("carriage return in the file")
    if not text.endswith("\n"):
        problems.append("last line without line feed")
    lines = text.split("\n")[:-1]
    if lines[:1] != [TITLE]:
        problems.append("first line %r" % lines[:1])
    comments = [l for l in lines if l.startswith("#")]
    want_comments = [TITLE] + ([] if gauge_rows is None else [GAUGE_TITLE])
    if comments != want_comments:
        problems.append("comment lines %r" % comments)

    rows = list(csv.reader(io.StringIO("\n".join(l for l in lines if not l.startswith("#")))))
    if not rows or rows[0] != TELEMETRY_HEADER:
        problems.append("telemetry header %r" % rows[:1])
        return problems
    body = rows[1 : 1 + telemetry_rows]
    rest = rows[1 + telemetry_rows :]
    if len(body) != telemetry_rows:
        problems.append("%d telemetry rows, expected %d" % (len(body), telemetry_rows))
    for row in body:
        if len(row) != len(TELEMETRY_HEADER):
            problems.append("telemetry row of %d columns: %r" % (len(row), row))
            continue
        for value, digits in zip(row, TELEMETRY_DIGITS):
            if not fixed(value, digits):
                problems.append("telemetry value %r is not fixed with %d digits" % (value, digits))
        k, i, e, total = (float(v) for v in row[1:5])
        # Each printed value is within half a unit of the sixth digit.
        if abs(total - (k + i + e)) > 2e-6 + 1e-6 * abs(total):
            problems.append("total_energy %r is not the sum of %r" % (row[4], row[1:4]))

    if gauge_rows is None:
        if rest:
            problems.append("rows after the telemetry: %r" % rest[:3])
        return problems
    if rest[:2] != [[], GAUGE_HEADER]:
        problems.append("gauge section opens with %r" % rest[:2])
        return problems
    gauges = rest[2:]
    if len(gauges) != gauge_rows:
        problems.append("%d gauge rows, expected %d" % (len(gauges), gauge_rows))
    for row in gauges:
        if len(row) != len(GAUGE_HEADER):
            problems.append("gauge row of %d columns: %r" % (len(row), row))
            continue
        if not re.fullmatch(r"G\d+", row[0]):
            problems.append("gauge id %r" % row[0])
        if not re.fullmatch(r"G\d+ \(.+\)", row[1]):
            problems.append("gauge label %r" % row[1])
        for value, digits in zip(row[2:], GAUGE_DIGITS):
            if not fixed(value, digits):
                problems.append("gauge value %r is not fixed with %d digits" % (value, digits))
    # The label column is quoted in the file itself, not only parsed as text.
    for line in lines:
        if re.match(r"G\d+,", line) and not re.match(r'G\d+,"[^"]*",', line):
            problems.append("unquoted gauge label in %r" % line)
    return problems


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    gauge_rows = None if argv[3] == "none" else int(argv[3])
    try:
        problems = check(argv[1], int(argv[2]), gauge_rows)
    except (OSError, UnicodeDecodeError, ValueError) as e:
        problems = [str(e)]
    for p in problems[:20]:
        print("telemetry_csv_reader: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
