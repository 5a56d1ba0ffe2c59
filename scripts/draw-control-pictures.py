#!/usr/bin/env python3
"""Draws the small built-in pictures of the choice controls as GIF files under Lib/resources/gfx: the two states of
the picture check box (an empty and a ticked 10 x 12 box) and the drop-down arrow of the scripted combo box
(17 x 18). Run from the repository root; the files it writes are committed."""
import struct
import sys

def lzw_codes(pixels, min_code_size):
    # Uncompressed LZW: a clear code before the table would need wider codes, so each code stays literal.
    clear = 1 << min_code_size
    end = clear + 1
    codes, width = [], min_code_size + 1
    limit = (1 << width) - 2 - clear  # literal codes allowed before the table would grow
    count = 0
    codes.append((clear, width))
    for p in pixels:
        if count == limit:
            codes.append((clear, width))
            count = 0
        codes.append((p, width))
        count += 1
    codes.append((end, width))
    out, acc, bits = bytearray(), 0, 0
    for code, w in codes:
        acc |= code << bits
        bits += w
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)

def gif(width, height, palette, rows):
    pixels = [palette_index for row in rows for palette_index in row]
    colors = list(palette) + [(0, 0, 0)] * (4 - len(palette))
    head = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0)
    table = b"".join(struct.pack("BBB", *c) for c in colors)
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    data = lzw_codes(pixels, 2)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return head + table + image + bytes([2]) + blocks + b"\x00;"

WHITE, GREY, DARK = (255, 255, 255), (128, 128, 128), (0, 0, 0)

def box(ticked):
    rows = []
    for y in range(12):
        row = []
        for x in range(10):
            edge = x == 0 or x == 9 or y == 1 or y == 10
            outside = y == 0 or y == 11
            if outside:
                row.append(0)
            elif edge:
                row.append(1)
            else:
                row.append(0)
        rows.append(row)
    if ticked:
        for x, y in [(2, 5), (3, 6), (4, 7), (5, 6), (6, 5), (7, 4), (2, 6), (3, 7), (4, 8), (5, 7), (6, 6), (7, 5)]:
            rows[y][x] = 2
    return gif(10, 12, [WHITE, GREY, DARK], rows)

def arrow():
    rows = [[0] * 17 for _ in range(18)]
    for i in range(5):
        for x in range(4 + i, 13 - i):
            rows[7 + i][x] = 2
    return gif(17, 18, [(212, 208, 200), GREY, DARK], rows)

def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "Lib/resources/gfx"
    for name, data in [("CoolCheckBox_False.gif", box(False)), ("CoolCheckBox_True.gif", box(True)),
                       ("ComboBoxDownArrow.gif", arrow())]:
        with open(f"{root}/{name}", "wb") as f:
            f.write(data)

if __name__ == "__main__":
    main()
