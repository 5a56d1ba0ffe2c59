#!/usr/bin/env python3
"""Draws the twenty built-in button pictures of the record navigator as 24 x 24 GIF files under Lib/resources/gfx:
per button (First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh) an enabled picture with a dark
glyph and a disabled one ("...Disabled.gif") with the same glyph in grey. Uses the GIF writer of
draw-control-pictures.py. Run from the repository root; the files it writes are committed."""
import importlib.util
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("pictures", os.path.join(HERE, "draw-control-pictures.py"))
pictures = importlib.util.module_from_spec(spec)
spec.loader.exec_module(pictures)

SIZE = 24
FACE = (212, 208, 200)
ENABLED = (0, 0, 0)
DISABLED = (160, 160, 160)
LIGHT = (255, 255, 255)


def blank():
    return [[0] * SIZE for _ in range(SIZE)]


def plot(rows, x, y, colour=2):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        rows[y][x] = colour


def bar(rows, x0, x1, y0, y1):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            plot(rows, x, y)


def triangle(rows, tip_x, direction, half=5, centre=12):
    # A solid triangle pointing left (direction -1) or right (+1), its tip at tip_x.
    for i in range(half + 1):
        x = tip_x - direction * i
        bar(rows, x, x, centre - i, centre + i)


def triangle_up(rows, tip_y, half=5, centre=12):
    for i in range(half + 1):
        y = tip_y + i
        bar(rows, centre - i, centre + i, y, y)


def line(rows, x0, y0, x1, y1, thick=1):
    steps = max(abs(x1 - x0), abs(y1 - y0))
    for s in range(steps + 1):
        x = round(x0 + (x1 - x0) * s / steps)
        y = round(y0 + (y1 - y0) * s / steps)
        bar(rows, x, x + thick - 1, y, y + thick - 1)


def ring(rows, radius=6, gap_from=-0.6, gap_to=0.5):
    for step in range(360):
        angle = math.radians(step)
        if gap_from <= math.atan2(math.sin(angle), math.cos(angle)) <= gap_to:
            continue
        plot(rows, round(12 + radius * math.cos(angle)), round(12 - radius * math.sin(angle)))
        plot(rows, round(12 + (radius - 1) * math.cos(angle)), round(12 - (radius - 1) * math.sin(angle)))


def glyph(name):
    rows = blank()
    if name == "First":
        bar(rows, 6, 7, 7, 17)
        triangle(rows, 9, -1)
    elif name == "Prior":
        triangle(rows, 9, -1)
    elif name == "Next":
        triangle(rows, 15, 1)
    elif name == "Last":
        triangle(rows, 14, 1)
        bar(rows, 16, 17, 7, 17)
    elif name == "Insert":
        bar(rows, 11, 12, 6, 17)
        bar(rows, 6, 17, 11, 12)
    elif name == "Delete":
        bar(rows, 6, 17, 11, 12)
    elif name == "Edit":
        triangle_up(rows, 7)
        bar(rows, 7, 17, 14, 15)
    elif name == "Post":
        line(rows, 6, 12, 10, 16, 2)
        line(rows, 10, 16, 17, 7, 2)
    elif name == "Cancel":
        line(rows, 7, 7, 16, 16, 2)
        line(rows, 16, 7, 7, 16, 2)
    elif name == "Refresh":
        ring(rows)
        triangle_up(rows, 7, half=2, centre=18)
    return rows


NAMES = ["First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "Lib/resources/gfx"
    for name in NAMES:
        for suffix, colour in [("", ENABLED), ("Disabled", DISABLED)]:
            data = pictures.gif(SIZE, SIZE, [FACE, LIGHT, colour], glyph(name))
            with open(f"{root}/DBNav_{name}{suffix}.gif", "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
