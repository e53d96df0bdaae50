#!/usr/bin/env python3
"""Independent reader of the program's PNG files.

Usage: png_check.py FILE.png EXPECTED.rgb WIDTH HEIGHT

Pillow decodes the file, which must be an 8-bit RGB image of that size
whose pixels equal EXPECTED.rgb (R, G, B per pixel, rows top first).
Exit status 0 when they do.
"""
import sys

from PIL import Image


def main():
    path, expect_path = sys.argv[1], sys.argv[2]
    size = (int(sys.argv[3]), int(sys.argv[4]))
    im = Image.open(path)
    im.load()
    if im.format != "PNG" or im.mode != "RGB" or im.size != size:
        print("png_check: %s %s %r, want PNG RGB %r" % (im.format, im.mode, im.size, size))
        sys.exit(1)
    got = im.tobytes()
    want = open(expect_path, "rb").read()
    if got != want:
        bad = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), None)
        print("png_check: pixels differ (first at byte %r)" % bad)
        sys.exit(1)
    print("png_check: %dx%d pixels match" % size)


if __name__ == "__main__":
    main()
