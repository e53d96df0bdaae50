#!/usr/bin/env python3
"""Independent reader of the standalone HTML viewer, written from the page
and payload layout alone.

Usage: html_check.py PAGE.html SOURCE.qmv TITLE_HEX

SOURCE.qmv is the animation the page was made from, as a replay file; the
payload decoded from the page must agree with it: frame count, centre and
scale over the finite particles (-20..20 when none is), the size base, fps,
dimension, stride sampling, every quantised coordinate (clamped, truncated
toward zero, NaN as 0), colour and style byte, and every frame time.
TITLE_HEX is the page title's text as expected, in hex of its UTF-8.
The page must hold one script, load nothing from elsewhere, and carry the
payload as standard Base64. Exit status 0 when everything holds.
"""

import base64
import math
import re
import struct
import sys


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def read_qmv(path):
    data = open(path, "rb").read()
    magic, is_3d, channel, fps, dx, name_len = struct.unpack_from("<12sBBHfH", data, 0)
    assert magic == b"QUILM_PLAY01"
    off = 22 + name_len
    (count,) = struct.unpack_from("<I", data, off)
    off += 4
    frames = []
    for _ in range(count):
        t, m = struct.unpack_from("<fI", data, off)
        off += 8
        parts = [struct.unpack_from("<fffI", data, off + 16 * i) for i in range(m)]
        off += 16 * m
        frames.append((t, parts))
    return is_3d, fps, dx, frames


def main(argv):
    page_path, qmv_path, title_hex = argv[1], argv[2], argv[3]
    page = open(page_path, "rb").read().decode("utf-8")
    problems = []

    m = re.search(r"<title>(.*?)</title>", page, re.S)
    want_title = bytes.fromhex(title_hex).decode("utf-8")
    if not m or m.group(1) != want_title:
        problems.append("title %r, want %r" % (m.group(1) if m else None, want_title))
    if page.count("<script") != 1 or page.count("</script>") != 1:
        problems.append("the page must hold exactly one script")
    for ref in ("src=", "href=", "@import", "url(", "http://", "https://"):
        if ref in page:
            problems.append("external reference %r" % ref)
    m = re.search(r'const PAYLOAD = "([A-Za-z0-9+/=]*)";', page)
    if not m:
        print("no payload constant")
        return 1
    b64 = m.group(1)
    if len(b64) % 4 != 0:
        problems.append("Base64 length not a multiple of 4")
    payload = base64.b64decode(b64, validate=True)
    if base64.b64encode(payload).decode() != b64:
        problems.append("Base64 is not in its standard form")

    is_3d, fps, dx, frames = read_qmv(qmv_path)
    F, cx, cy, cz, S, size_base, pfps, p3d, pad = struct.unpack_from("<IfffffHBB", payload, 0)
    finite = [p for _, ps in frames for p in ps if all(math.isfinite(v) for v in p[:3])]
    if finite:
        lo = [min(p[k] for p in finite) for k in range(3)]
        hi = [max(p[k] for p in finite) for k in range(3)]
    else:
        lo, hi = [-20.0] * 3, [20.0] * 3
    want_c = [(lo[k] + hi[k]) / 2 for k in range(3)]
    want_s = 1.05 * max(max((hi[k] - lo[k]) / 2, 1.0) for k in range(3))
    n_max = max([len(ps) for _, ps in frames] + [0])
    stride = max(1, n_max // 16000)
    checks = [
        ("frames", F, len(frames)),
        ("fps", pfps, fps),
        ("is_3d", p3d, is_3d),
        ("pad", pad, 0),
    ]
    for name, got, want in checks:
        if got != want:
            problems.append("%s %r, want %r" % (name, got, want))
    for name, got, want in [("cx", cx, want_c[0]), ("cy", cy, want_c[1]), ("cz", cz, want_c[2]),
                            ("S", S, want_s), ("size base", size_base, min(math.sqrt(stride), 2) * dx)]:
        if not math.isclose(got, want, rel_tol=1e-6, abs_tol=1e-6):
            problems.append("%s %r, want %r" % (name, got, want))

    c = (cx, cy, cz)

    def q(v, k):
        if math.isnan(v):
            return 0
        x = (v - c[k]) * 32760.0 / S
        return int(max(-32767.0, min(32767.0, x)))  # int() truncates toward zero

    off = 28
    for fi, (t, ps) in enumerate(frames):
        pt, m = struct.unpack_from("<fI", payload, off)
        off += 8
        kept = ps[::stride]
        if pt != t or m != len(kept):
            problems.append("frame %d: time %r count %d, want %r %d" % (fi, pt, m, t, len(kept)))
            break
        for i, p in enumerate(kept):
            qx, qy, qz, r, g, b, style = struct.unpack_from("<hhhBBBB", payload, off)
            off += 10
            want = (q(p[0], 0), q(p[1], 1), q(p[2], 2), p[3] & 255, (p[3] >> 8) & 255,
                    (p[3] >> 16) & 255, p[3] >> 24)
            got = (qx, qy, qz, r, g, b, style)
            if got != want and len(problems) < 10:
                problems.append("frame %d particle %d: %r, want %r" % (fi, i * stride, got, want))
    if off != len(payload):
        problems.append("payload is %d bytes, records end at %d" % (len(payload), off))

    print("frames=%d stride=%d S=%g payload=%d" % (F, stride, S, len(payload)))
    for p in problems:
        print("problem:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
