#!/usr/bin/env python3
"""Reads an MP4 back with ffprobe and ffmpeg, sharing nothing with the
program that wrote it.

Usage: mp4_check.py FILE CODEC WIDTH HEIGHT FRAMES FPS [REFERENCE.rgb]

Checks the video stream's codec, size, decoded frame count and frame rate,
that the top-level 'moov' box comes before 'mdat' (the file plays while it
downloads), and, given the first frame as raw RGB, that the decoded first
frame matches it within the encoder's loss. Exit status 0 when all holds.
"""

import json
import struct
import subprocess
import sys


def top_boxes(path):
    data = open(path, "rb").read()
    off, names = 0, []
    while off + 8 <= len(data):
        size, kind = struct.unpack_from(">I4s", data, off)
        if size == 1:
            (size,) = struct.unpack_from(">Q", data, off + 8)
        elif size == 0:
            size = len(data) - off
        names.append(kind.decode("latin-1"))
        if size < 8:
            break
        off += size
    return names


def main(argv):
    path, codec, width, height, frames, fps = argv[1], argv[2], int(argv[3]), int(argv[4]), int(argv[5]), argv[6]
    problems = []
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,nb_read_frames,r_frame_rate,pix_fmt", "-of", "json", path],
        capture_output=True, text=True)
    if out.returncode != 0:
        print("ffprobe failed:", out.stderr)
        return 1
    s = json.loads(out.stdout)["streams"][0]
    for key, want in [("codec_name", codec), ("width", width), ("height", height),
                      ("nb_read_frames", str(frames)), ("r_frame_rate", fps + "/1"),
                      ("pix_fmt", "yuv420p")]:
        if s.get(key) != want:
            problems.append("%s %r, want %r" % (key, s.get(key), want))
    boxes = top_boxes(path)
    if "moov" not in boxes or "mdat" not in boxes or boxes.index("moov") > boxes.index("mdat"):
        problems.append("top-level boxes %r: moov must come before mdat" % boxes)
    if len(argv) > 7:
        ref = open(argv[7], "rb").read()
        dec = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo",
                              "-pix_fmt", "rgb24", "-"], capture_output=True)
        got = dec.stdout
        if len(got) != len(ref):
            problems.append("first frame %d bytes, want %d" % (len(got), len(ref)))
        else:
            # Per channel, so swapped channels show even where brightness agrees.
            diff = [0, 0, 0]
            for i in range(0, len(ref), 3):
                for k in range(3):
                    diff[k] += abs(got[i + k] - ref[i + k])
            mean = [d / (len(ref) / 3) for d in diff]
            print("first frame mean difference per channel:", mean)
            if max(mean) > 6:
                problems.append("first frame differs: mean %r" % mean)
    print(s, boxes)
    for p in problems:
        print("problem:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
