#!/usr/bin/env python3
"""Draws the window icon (src/shell/icon.png): a projectile streaking into a
plate and the burst of fragments at the impact, on the dark navy studio
tile. Run it again only to change the picture; the build embeds the PNG."""
import math
import random
import sys

from PIL import Image, ImageDraw, ImageFilter

S = 256
SUPER = 4  # drawn large, then reduced, for smooth edges


def main(path):
    n = S * SUPER
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    r = 52 * SUPER
    d.rounded_rectangle((8 * SUPER, 8 * SUPER, n - 8 * SUPER, n - 8 * SUPER), r,
                        fill=(13, 17, 26, 255), outline=(52, 68, 96, 255), width=5 * SUPER)
    # The armour plate on the right.
    d.rounded_rectangle((168 * SUPER, 44 * SUPER, 196 * SUPER, 212 * SUPER), 6 * SUPER,
                        fill=(122, 134, 156, 255))
    # Glow of the impact.
    glow = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    g = ImageDraw.Draw(glow)
    cx, cy = 166 * SUPER, 128 * SUPER
    for k in range(24, 0, -1):
        rr = k * 3.2 * SUPER
        a = int(150 * (1 - k / 25) ** 1.4)
        g.ellipse((cx - rr, cy - rr, cx + rr, cy + rr), fill=(251, 191, 36, a))
    glow = glow.filter(ImageFilter.GaussianBlur(6 * SUPER))
    img = Image.alpha_composite(img, glow)
    d = ImageDraw.Draw(img)
    # The projectile and its trail.
    for k in range(40):
        t = k / 40
        x0 = (40 + 110 * t) * SUPER
        w = (2 + 6 * t) * SUPER
        a = int(40 + 200 * t)
        d.ellipse((x0 - w, cy - w, x0 + w, cy + w), fill=(56, 189, 248, a))
    d.polygon([(132 * SUPER, 118 * SUPER), (160 * SUPER, 128 * SUPER), (132 * SUPER, 138 * SUPER)],
              fill=(232, 240, 250, 255))
    # Fragments flung back from the face.
    rnd = random.Random(7)
    for _ in range(60):
        ang = rnd.uniform(math.pi * 0.55, math.pi * 1.45)
        dist = rnd.uniform(14, 78) * SUPER
        x = cx + math.cos(ang) * dist
        y = cy + math.sin(ang) * dist
        s = rnd.uniform(2, 6) * SUPER
        col = rnd.choice([(251, 191, 36), (248, 113, 113), (232, 240, 250), (167, 139, 250)])
        d.rectangle((x - s, y - s, x + s, y + s), fill=col + (255,))
    img = img.resize((S, S), Image.LANCZOS)
    img.save(path, optimize=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/shell/icon.png")
