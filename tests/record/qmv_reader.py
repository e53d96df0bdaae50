#!/usr/bin/env python3
"""Independent reader of .qmv replay files, written from the file layout
alone: it shares no code with the program, so a test that runs it on a
saved replay catches a writer and reader that agree with each other but
not with the layout.

Usage: qmv_reader.py FILE [key=value ...]

Keys compared with what the file holds: name_hex (UTF-8 bytes of the name
in hex), is_3d, channel, fps, dx_bits (hex bits of the f32), frames,
counts (particles per frame, comma-separated), times (hex bits of each
frame time, comma-separated), reacted, glow, metal, molten (particles with
that flag over all frames), packed_xor (hex, XOR of every packed word).

Besides, every file must be exactly as long as its records, and every
particle must look like one packed from a world: a finite position, z = 0
in a 2D file, size class 1 for anything but detonation products, products
never molten. Exit status 0 when everything holds, 1 otherwise.
"""

import math
import struct
import sys

MAGIC = b"QUILM_PLAY01"
HEADER = struct.Struct("<12sBBHfH")  # magic, is_3d, channel, fps, dx, name length
FRAME = struct.Struct("<fI")  # time, particle count
PARTICLE = struct.Struct("<fffI")  # x, y, z, packed
REACTED, GLOW, METAL, MOLTEN = 1 << 24, 1 << 25, 1 << 26, 1 << 27


def f32_bits(v):
    return struct.unpack("<I", struct.pack("<f", v))[0]


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    problems = []
    magic, is_3d, channel, fps, dx, name_len = HEADER.unpack_from(data, 0)
    if magic != MAGIC:
        problems.append("magic is %r" % magic)
    pos = HEADER.size
    name = data[pos : pos + name_len]
    pos += name_len
    (frame_count,) = struct.unpack_from("<I", data, pos)
    pos += 4
    counts, times = [], []
    tally = {"reacted": 0, "glow": 0, "metal": 0, "molten": 0}
    packed_xor = 0
    for _ in range(frame_count):
        time_us, n = FRAME.unpack_from(data, pos)
        pos += FRAME.size
        counts.append(n)
        times.append(f32_bits(time_us))
        block = data[pos : pos + n * PARTICLE.size]
        # A frame of one record repeated (as the large files of the tests
        # are) is checked once and counted n times: the same outcome as a
        # walk over millions of records, in a fraction of the time.
        if n > 1 and len(block) == n * PARTICLE.size and block == block[: PARTICLE.size] * n:
            records = [(PARTICLE.unpack_from(block), n)]
        else:
            records = ((r, 1) for r in PARTICLE.iter_unpack(block))
        for (x, y, z, packed), times_seen in records:
            if times_seen % 2:
                packed_xor ^= packed
            size_class = packed >> 28
            if not all(math.isfinite(c) for c in (x, y, z)):
                problems.append("non-finite position (%r, %r, %r)" % (x, y, z))
            if not is_3d and z != 0.0:
                problems.append("2D particle with z = %r" % z)
            if packed & REACTED:
                tally["reacted"] += times_seen
                if packed & MOLTEN:
                    problems.append("molten detonation product %08x" % packed)
                if not 1 <= size_class <= 15:
                    problems.append("product size class %d" % size_class)
            elif size_class != 1:
                problems.append("solid size class %d" % size_class)
            tally["glow"] += times_seen * bool(packed & GLOW)
            tally["metal"] += times_seen * bool(packed & METAL)
            tally["molten"] += times_seen * bool(packed & MOLTEN)
        pos += n * PARTICLE.size
    expected_len = 26 + name_len + 8 * frame_count + 16 * sum(counts)
    if len(data) != expected_len:
        problems.append("file holds %d bytes, its records %d" % (len(data), expected_len))
    if is_3d not in (0, 1):
        problems.append("is_3d byte %d" % is_3d)
    if channel >= 8:
        problems.append("channel %d" % channel)
    found = {
        "name_hex": name.hex(),
        "is_3d": str(is_3d),
        "channel": str(channel),
        "fps": str(fps),
        "dx_bits": "%08x" % f32_bits(dx),
        "frames": str(frame_count),
        "counts": ",".join(str(c) for c in counts),
        "times": ",".join("%08x" % t for t in times),
        "packed_xor": "%08x" % packed_xor,
    }
    found.update({k: str(v) for k, v in tally.items()})
    try:
        name.decode("utf-8")
    except UnicodeDecodeError:
        problems.append("name is not UTF-8")
    return found, problems


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        found, problems = read(argv[1])
    except (OSError, struct.error) as e:
        print("qmv_reader: %s" % e, file=sys.stderr)
        return 1
    for arg in argv[2:]:
        key, _, want = arg.partition("=")
        if key not in found:
            problems.append("unknown key %s" % key)
        elif found[key] != want.lower():
            problems.append("%s: file has %s, expected %s" % (key, found[key], want))
    for p in problems[:20]:
        print("qmv_reader: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
