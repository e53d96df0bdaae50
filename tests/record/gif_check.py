#!/usr/bin/env python3
"""Independent reader of the program's GIF files.

Usage: gif_check.py FILE.gif EXPECTED.bin

EXPECTED.bin holds what the encoder was given: "QGIFEXP1", the frame count
(u32), the delay in 1/100 s (u16), then per frame its width and height (u16
each) and one palette index per pixel. Pillow decodes the file; the file's
own blocks are walked with struct for what Pillow does not report (frame
sizes, the logical screen). Exit status 0 when everything matches.
"""
import struct
import sys

from PIL import GifImagePlugin, Image

# Keep every frame in palette mode: the file has one global table.
GifImagePlugin.LOADING_STRATEGY = GifImagePlugin.LoadingStrategy.RGB_AFTER_DIFFERENT_PALETTE_ONLY


def fail(msg):
    print("gif_check: " + msg)
    sys.exit(1)


def expected_palette():
    pal = [(11, 14, 20)]
    for r in range(6):
        for g in range(7):
            for b in range(6):
                pal.append((51 * r, 42 * g, 51 * b))
    pal += [(255, 255, 255), (255, 210, 120), (0, 0, 0)]
    return [c for rgb in pal for c in rgb]


def read_expected(path):
    data = open(path, "rb").read()
    if data[:8] != b"QGIFEXP1":
        fail("bad expectation file")
    count, delay = struct.unpack_from("<IH", data, 8)
    at = 14
    frames = []
    for _ in range(count):
        w, h = struct.unpack_from("<HH", data, at)
        at += 4
        frames.append((w, h, data[at : at + w * h]))
        at += w * h
    return delay, frames


def walk_blocks(data):
    """Logical screen, loop count and per-frame (delay, width, height)."""
    if data[:6] != b"GIF89a":
        fail("no GIF89a header")
    sw, sh, packed = struct.unpack_from("<HHB", data, 6)
    at = 13
    if packed & 0x80:
        at += 3 * (2 << (packed & 7))
    loop, delay, frames = None, None, []
    while True:
        if at >= len(data):
            fail("no trailer")
        b = data[at]
        if b == 0x3B:
            break
        if b == 0x21:
            label = data[at + 1]
            at += 2
            first = True
            while True:
                n = data[at]
                block = data[at + 1 : at + 1 + n]
                at += 1 + n
                if n == 0:
                    break
                if label == 0xF9 and first:
                    delay = struct.unpack_from("<H", block, 1)[0]
                if label == 0xFF and not first and block[0] == 1:
                    loop = struct.unpack_from("<H", block, 1)[0]
                first = False
        elif b == 0x2C:
            x, y, w, h, p = struct.unpack_from("<HHHHB", data, at + 1)
            if x + w > sw or y + h > sh:
                fail("frame %d lies outside the logical screen" % len(frames))
            frames.append((delay, w, h))
            at += 10 + 1  # descriptor, then the minimum code size
            while data[at] != 0:
                at += 1 + data[at]
            at += 1
        else:
            fail("unknown block 0x%02x at %d" % (b, at))
    return (sw, sh), loop, frames


def main():
    gif_path, expect_path = sys.argv[1], sys.argv[2]
    delay, expected = read_expected(expect_path)
    screen, loop, blocks = walk_blocks(open(gif_path, "rb").read())
    if loop != 0:
        fail("loop count %r, want 0" % loop)
    want_screen = (max(w for w, _, _ in expected), max(h for _, h, _ in expected))
    if screen != want_screen:
        fail("logical screen %r, want %r" % (screen, want_screen))
    if len(blocks) != len(expected):
        fail("%d frames in the file, want %d" % (len(blocks), len(expected)))

    im = Image.open(gif_path)
    if im.n_frames != len(expected):
        fail("Pillow sees %d frames, want %d" % (im.n_frames, len(expected)))
    if im.info.get("loop") != 0:
        fail("Pillow loop %r" % im.info.get("loop"))
    for k, (w, h, indices) in enumerate(expected):
        im.seek(k)
        im.load()
        if blocks[k][0] != delay or im.info.get("duration") != 10 * delay:
            fail("frame %d delay %r / %r ms, want %d" % (k, blocks[k][0], im.info.get("duration"), delay))
        if blocks[k][1:] != (w, h):
            fail("frame %d is %r, want %r" % (k, blocks[k][1:], (w, h)))
        if im.mode != "P":
            fail("frame %d decoded in mode %s" % (k, im.mode))
        if im.getpalette()[:768] != expected_palette():
            fail("frame %d palette differs" % k)
        got = im.crop((0, 0, w, h)).tobytes()
        if got != indices:
            bad = next(i for i in range(len(indices)) if got[i] != indices[i])
            fail("frame %d index %d (x %d, y %d): %d, want %d"
                 % (k, bad, bad % w, bad // w, got[bad], indices[bad]))
    print("gif_check: %d frames match" % len(expected))


if __name__ == "__main__":
    main()
