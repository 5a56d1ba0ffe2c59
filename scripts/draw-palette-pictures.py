#!/usr/bin/env python3
"""Draws the design-time package's palette pictures: one 24 x 24 picture per component class the package puts on the
palette, written as an uncompressed 24-bit bitmap file named after the class (design/pictures/TKVButton.bmp). The
package embeds them; the palette shows them and the design surface draws them on components that have no painter of
their own. Each picture is a small drawing of what the component is: a bound (data) control is its plain control with
a database mark, the players a coloured screen with their initials. Run from the repository root; the files it
writes are committed."""
import os
import struct
import sys

SIZE = 24

# Colours as (red, green, blue).
SILVER = (192, 192, 192)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (128, 128, 128)
DARK = (64, 64, 64)
NAVY = (0, 0, 128)
BLUE = (0, 64, 200)
SKY = (120, 180, 240)
GREEN = (0, 140, 60)
LIME = (120, 200, 80)
RED = (200, 30, 30)
YELLOW = (250, 210, 40)
ORANGE = (230, 120, 20)
BROWN = (140, 80, 30)
TEAL = (0, 128, 128)
PURPLE = (110, 50, 160)

# A 3 x 5 pixel font for the letters and signs the pictures use; "#" is a pixel.
FONT = {
    'A': ['.#.', '#.#', '###', '#.#', '#.#'], 'B': ['##.', '#.#', '##.', '#.#', '##.'],
    'C': ['.##', '#..', '#..', '#..', '.##'], 'D': ['##.', '#.#', '#.#', '#.#', '##.'],
    'E': ['###', '#..', '##.', '#..', '###'], 'F': ['###', '#..', '##.', '#..', '#..'],
    'H': ['#.#', '#.#', '###', '#.#', '#.#'], 'I': ['###', '.#.', '.#.', '.#.', '###'],
    'J': ['..#', '..#', '..#', '#.#', '.#.'], 'K': ['#.#', '#.#', '##.', '#.#', '#.#'],
    'L': ['#..', '#..', '#..', '#..', '###'], 'M': ['#.#', '###', '###', '#.#', '#.#'],
    'N': ['##.', '#.#', '#.#', '#.#', '#.#'], 'O': ['.#.', '#.#', '#.#', '#.#', '.#.'],
    'P': ['##.', '#.#', '##.', '#..', '#..'], 'Q': ['.#.', '#.#', '#.#', '##.', '.##'],
    'S': ['.##', '#..', '.#.', '..#', '##.'], 'T': ['###', '.#.', '.#.', '.#.', '.#.'],
    'V': ['#.#', '#.#', '#.#', '#.#', '.#.'], 'W': ['#.#', '#.#', '###', '###', '#.#'],
    'X': ['#.#', '#.#', '.#.', '#.#', '#.#'], 'a': ['...', '##.', '.##', '#.#', '###'],
    'b': ['#..', '#..', '##.', '#.#', '##.'], 'j': ['..#', '...', '..#', '#.#', '.#.'],
    '<': ['..#', '.#.', '#..', '.#.', '..#'], '>': ['#..', '.#.', '..#', '.#.', '#..'],
    '.': ['...', '...', '...', '...', '.#.'], '?': ['##.', '..#', '.#.', '...', '.#.'],
}


class Picture:
    def __init__(self, background=SILVER):
        self.rows = [[background] * SIZE for _ in range(SIZE)]

    def plot(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.rows[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        """The rectangle from (x0, y0) to (x1, y1), both corners included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.plot(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.line(x0, y0, x1, y0, colour)
        self.line(x0, y1, x1, y1, colour)
        self.line(x0, y0, x0, y1, colour)
        self.line(x1, y0, x1, y1, colour)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for s in range(steps + 1):
            self.plot(round(x0 + (x1 - x0) * s / steps), round(y0 + (y1 - y0) * s / steps), colour)

    def text(self, x, y, letters, colour=BLACK, scale=1):
        for letter in letters:
            for row, pattern in enumerate(FONT[letter]):
                for col, mark in enumerate(pattern):
                    if mark == '#':
                        self.fill(x + col * scale, y + row * scale, x + col * scale + scale - 1,
                                  y + row * scale + scale - 1, colour)
            x += 4 * scale

    def disc(self, cx, cy, radius, colour):
        for y in range(cy - radius, cy + radius + 1):
            for x in range(cx - radius, cx + radius + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius + radius:
                    self.plot(x, y, colour)

    def ring(self, cx, cy, radius, colour):
        for y in range(cy - radius, cy + radius + 1):
            for x in range(cx - radius, cx + radius + 1):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if radius * radius - radius <= d <= radius * radius + radius:
                    self.plot(x, y, colour)

    def bmp(self):
        """An uncompressed 24-bit bitmap file, rows bottom-up (24 pixels of 3 bytes need no padding)."""
        pixels = b''.join(bytes((b, g, r)) for row in reversed(self.rows) for (r, g, b) in row)
        header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
        return b'BM' + struct.pack('<IHHI', 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels


# ---- parts the pictures are made of ------------------------------------------------------------------------------

def raised(p, x0, y0, x1, y1, face=SILVER):
    p.fill(x0, y0, x1, y1, face)
    p.line(x0, y0, x1, y0, WHITE)
    p.line(x0, y0, x0, y1, WHITE)
    p.line(x0, y1, x1, y1, DARK)
    p.line(x1, y0, x1, y1, DARK)


def sunken(p, x0, y0, x1, y1, face=WHITE):
    p.fill(x0, y0, x1, y1, face)
    p.line(x0, y0, x1, y0, GREY)
    p.line(x0, y0, x0, y1, GREY)
    p.line(x0, y1, x1, y1, WHITE)
    p.line(x1, y0, x1, y1, WHITE)


def text_lines(p, x0, y0, x1, count, colour=DARK, step=3):
    for i in range(count):
        p.line(x0, y0 + i * step, x1 - (i % 2) * 3, y0 + i * step, colour)


def arrow_down(p, cx, cy, colour=BLACK):
    for i in range(3):
        p.line(cx - 2 + i, cy + i, cx + 2 - i, cy + i, colour)


def arrow_up(p, cx, cy, colour=BLACK):
    for i in range(3):
        p.line(cx - 2 + i, cy - i, cx + 2 - i, cy - i, colour)


def check_mark(p, x, y, colour=BLACK):
    p.line(x, y + 2, x + 2, y + 4, colour)
    p.line(x + 2, y + 4, x + 6, y, colour)
    p.line(x, y + 3, x + 2, y + 5, colour)
    p.line(x + 2, y + 5, x + 6, y + 1, colour)


def radio(p, cx, cy, checked):
    p.disc(cx, cy, 3, WHITE)
    p.ring(cx, cy, 3, GREY)
    if checked:
        p.fill(cx - 1, cy - 1, cx + 1, cy + 1, BLACK)


def database(p, x=15, y=14):
    """The mark of a control bound to a data set: a small cylinder in the lower right corner."""
    p.fill(x, y + 1, x + 7, y + 8, YELLOW)
    p.line(x + 1, y, x + 6, y, BROWN)
    p.line(x, y + 1, x, y + 8, BROWN)
    p.line(x + 7, y + 1, x + 7, y + 8, BROWN)
    p.line(x + 1, y + 9, x + 6, y + 9, BROWN)
    p.line(x + 1, y + 2, x + 6, y + 2, BROWN)
    p.line(x + 1, y + 5, x + 6, y + 5, ORANGE)


def magnifier(p, x=1, y=1):
    p.ring(x + 3, y + 3, 3, NAVY)
    p.line(x + 5, y + 5, x + 8, y + 8, NAVY)
    p.line(x + 6, y + 5, x + 8, y + 7, NAVY)


def bolt(p, x, y, colour=YELLOW):
    for dx, dy in [(4, 0), (3, 1), (3, 2), (2, 3), (1, 4), (2, 4), (3, 4), (4, 4), (3, 5), (2, 6), (2, 7), (1, 8)]:
        p.plot(x + dx, y + dy, colour)
        p.plot(x + dx + 1, y + dy, colour)
    p.plot(x + 1, y + 8, DARK)


def globe(p, cx, cy, radius=6):
    p.disc(cx, cy, radius, SKY)
    p.ring(cx, cy, radius, NAVY)
    p.line(cx - radius, cy, cx + radius, cy, NAVY)
    p.line(cx, cy - radius, cx, cy + radius, NAVY)
    p.line(cx - radius + 2, cy - 3, cx + radius - 2, cy - 3, NAVY)
    p.line(cx - radius + 2, cy + 3, cx + radius - 2, cy + 3, NAVY)


def key(p, x, y, colour=ORANGE):
    p.ring(x + 3, y + 3, 3, colour)
    p.line(x + 6, y + 3, x + 13, y + 3, colour)
    p.line(x + 6, y + 4, x + 13, y + 4, colour)
    p.line(x + 11, y + 5, x + 11, y + 6, colour)
    p.line(x + 13, y + 5, x + 13, y + 7, colour)


def page(p, x0, y0, x1, y1):
    """A sheet with its upper right corner folded."""
    p.fill(x0, y0, x1, y1, WHITE)
    p.frame(x0, y0, x1, y1, DARK)
    for i in range(4):
        p.line(x1 - 3 + i, y0, x1, y0 + 3 - i, SILVER)
    p.line(x1 - 3, y0, x1 - 3, y0 + 3, DARK)
    p.line(x1 - 3, y0 + 3, x1, y0 + 3, DARK)


def folder(p, x0, y0, x1, y1):
    p.fill(x0, y0 + 2, x1, y1, YELLOW)
    p.fill(x0, y0, x0 + 5, y0 + 2, YELLOW)
    p.frame(x0, y0 + 2, x1, y1, BROWN)
    p.line(x0, y0, x0 + 5, y0, BROWN)
    p.line(x0, y0, x0, y0 + 2, BROWN)
    p.line(x0 + 5, y0, x0 + 6, y0 + 2, BROWN)


def landscape(p, x0, y0, x1, y1):
    p.fill(x0, y0, x1, y1, SKY)
    p.disc(x1 - 4, y0 + 4, 2, YELLOW)
    for x in range(x0, x1 + 1):
        top = y1 - 3 - abs((x - x0) - (x1 - x0) // 3) // 2
        p.line(x, max(top, y0), x, y1, GREEN)
    p.frame(x0, y0, x1, y1, DARK)


def window(p, x0, y0, x1, y1):
    p.fill(x0, y0, x1, y1, WHITE)
    p.fill(x0, y0, x1, y0 + 3, NAVY)
    p.frame(x0, y0, x1, y1, DARK)


def player(p, letters, colour):
    """A screen in the player's colour with a play mark and the player's initials."""
    p.fill(1, 3, 22, 20, colour)
    p.frame(1, 3, 22, 20, BLACK)
    for i in range(5):
        p.line(4 + i, 6 + i, 4 + i, 14 - i, WHITE)
    p.text(22 - 4 * len(letters), 14, letters, WHITE)


# ---- the pictures, one per class ---------------------------------------------------------------------------------

def button(p):
    raised(p, 1, 5, 22, 18)
    p.text(7, 9, 'OK')


def check_box(p):
    sunken(p, 2, 7, 10, 15)
    check_mark(p, 3, 8)
    text_lines(p, 13, 10, 22, 2)


def combo_box(p):
    sunken(p, 1, 7, 22, 16)
    raised(p, 15, 8, 21, 15)
    arrow_down(p, 18, 10)
    text_lines(p, 3, 11, 12, 1)


def edit(p):
    sunken(p, 1, 7, 22, 16)
    p.text(3, 9, 'ab')
    p.line(12, 9, 12, 14, BLACK)


def file_upload(p):
    sunken(p, 1, 7, 15, 16)
    raised(p, 16, 7, 22, 16)
    p.text(17, 9, '.')
    p.plot(18, 13, BLACK)
    p.plot(20, 13, BLACK)
    text_lines(p, 3, 11, 12, 1)


def rule(p):
    p.fill(1, 10, 22, 12, BLACK)
    p.line(1, 13, 22, 13, GREY)


def image(p):
    landscape(p, 2, 3, 21, 20)


def image_file(p):
    page(p, 3, 1, 20, 22)
    landscape(p, 5, 8, 17, 19)


def image_button(p):
    raised(p, 1, 2, 22, 21)
    landscape(p, 4, 5, 19, 18)


def bullet_list(p):
    for i in range(4):
        p.fill(2, 4 + i * 5, 3, 5 + i * 5, BLACK)
        p.line(6, 4 + i * 5, 21 - (i % 2) * 4, 4 + i * 5, DARK)


def label(p):
    p.text(6, 2, 'A', BLACK, 4)


def list_box(p):
    sunken(p, 1, 2, 22, 21)
    p.fill(2, 8, 16, 11, NAVY)
    text_lines(p, 4, 5, 15, 1)
    text_lines(p, 4, 14, 15, 3)
    p.fill(18, 3, 21, 20, SILVER)
    p.fill(18, 6, 21, 10, GREY)


def link(p):
    p.text(0, 7, 'WWW', BLUE)
    p.line(0, 13, 22, 13, BLUE)


def memo(p):
    sunken(p, 1, 2, 22, 21)
    text_lines(p, 3, 5, 16, 5)
    p.fill(18, 3, 21, 20, SILVER)
    arrow_up(p, 19, 6)
    arrow_down(p, 19, 16)


def menu(p):
    """A menu bar with its second menu dropped down."""
    p.fill(0, 1, 23, 6, WHITE)
    p.line(0, 6, 23, 6, GREY)
    p.line(2, 3, 5, 3, DARK)
    p.fill(8, 1, 15, 6, NAVY)
    p.line(9, 3, 13, 3, WHITE)
    raised(p, 8, 7, 22, 22, WHITE)
    p.fill(9, 12, 21, 15, NAVY)
    text_lines(p, 10, 9, 19, 1)
    p.line(10, 13, 18, 13, WHITE)
    text_lines(p, 10, 17, 19, 2)


def progress_bar(p):
    sunken(p, 1, 8, 22, 15)
    for x in range(3, 15, 3):
        p.fill(x, 10, x + 1, 13, BLUE)


def radio_group(p):
    p.frame(1, 4, 22, 21, GREY)
    p.fill(4, 3, 13, 5, SILVER)
    text_lines(p, 4, 4, 12, 1, BLACK)
    radio(p, 6, 10, True)
    radio(p, 6, 17, False)
    text_lines(p, 11, 10, 20, 1)
    text_lines(p, 11, 17, 20, 1)


def rectangle(p):
    p.fill(2, 5, 21, 18, TEAL)
    p.frame(2, 5, 21, 18, NAVY)


def region(p):
    for x in range(1, 23, 2):
        p.plot(x, 2, NAVY)
        p.plot(x, 21, NAVY)
    for y in range(2, 22, 2):
        p.plot(1, y, NAVY)
        p.plot(22, y, NAVY)
    raised(p, 4, 5, 12, 9)
    sunken(p, 4, 12, 19, 17)


def text(p):
    text_lines(p, 2, 4, 21, 6, BLACK)


def timer(p):
    p.disc(12, 12, 9, WHITE)
    p.ring(12, 12, 9, BLACK)
    p.line(12, 12, 12, 5, BLACK)
    p.line(12, 12, 17, 15, RED)
    p.fill(11, 1, 13, 2, BLACK)


def grid(p):
    p.fill(1, 3, 22, 20, WHITE)
    p.fill(1, 3, 22, 7, SILVER)
    p.fill(1, 3, 5, 20, SILVER)
    for y in (3, 7, 11, 15, 20):
        p.line(1, y, 22, y, GREY)
    for x in (1, 5, 11, 17, 22):
        p.line(x, 3, x, 20, GREY)


def tree_view(p):
    p.fill(1, 1, 22, 22, WHITE)
    p.line(4, 5, 4, 18, GREY)
    for y in (9, 18):
        p.line(4, y, 8, y, GREY)
    p.line(11, 12, 11, 14, GREY)
    p.line(11, 14, 14, 14, GREY)
    folder(p, 2, 1, 8, 6)
    folder(p, 9, 7, 15, 11)
    page(p, 15, 12, 19, 16)
    folder(p, 9, 16, 15, 20)


def url(p):
    globe(p, 12, 12, 9)


def url_window(p):
    window(p, 1, 2, 22, 21)
    globe(p, 11, 13, 6)


def calendar(p):
    p.fill(2, 4, 21, 21, WHITE)
    p.fill(2, 2, 21, 7, RED)
    p.frame(2, 2, 21, 21, DARK)
    for row in range(3):
        for col in range(4):
            p.fill(4 + col * 5, 10 + row * 4, 5 + col * 5, 11 + row * 4, DARK)
    p.fill(9, 14, 10, 15, RED)


def ordered_list_box(p):
    sunken(p, 1, 2, 16, 21)
    p.fill(2, 8, 15, 11, NAVY)
    text_lines(p, 4, 5, 14, 1)
    text_lines(p, 4, 14, 14, 3)
    raised(p, 17, 4, 22, 11)
    arrow_up(p, 19, 8)
    raised(p, 17, 12, 22, 19)
    arrow_down(p, 19, 15)


def tab_control(p):
    p.fill(1, 7, 22, 21, SILVER)
    p.frame(1, 7, 22, 21, DARK)
    p.fill(2, 3, 9, 7, SILVER)
    p.line(2, 3, 9, 3, DARK)
    p.line(2, 3, 2, 7, DARK)
    p.line(9, 3, 9, 7, DARK)
    p.line(3, 7, 8, 7, SILVER)
    p.line(10, 4, 16, 4, GREY)
    p.line(16, 4, 16, 7, GREY)
    text_lines(p, 4, 11, 19, 3)


def time_edit(p):
    sunken(p, 1, 7, 22, 16)
    p.disc(18, 11, 3, WHITE)
    p.ring(18, 11, 3, BLACK)
    p.line(18, 11, 18, 9, BLACK)
    p.line(18, 11, 20, 11, BLACK)
    p.text(3, 9, 'a')


def radio_button(p):
    radio(p, 6, 12, True)
    text_lines(p, 12, 12, 22, 1)


def navigator(p):
    raised(p, 0, 6, 23, 17)
    for x in (6, 12, 18):
        p.line(x, 7, x, 16, GREY)
    p.line(2, 9, 2, 14, BLACK)
    for i in range(3):
        p.line(3 + i, 11 - i, 3 + i, 12 + i, BLACK)
        p.line(10 - i, 11 - i, 10 - i, 12 + i, BLACK)
        p.line(13 + i, 9 + i, 13 + i, 14 - i, BLACK)
        p.line(19 + i, 9 + i, 19 + i, 14 - i, BLACK)
    p.line(22, 9, 22, 14, BLACK)


def bound(draw, lookup=False):
    def picture(p):
        draw(p)
        database(p)
        if lookup:
            magnifier(p)
    return picture


def template_processor(p):
    page(p, 3, 1, 20, 22)
    p.text(5, 9, '<>', RED)


def layout_form(p):
    window(p, 1, 2, 22, 21)
    raised(p, 3, 7, 20, 10)
    raised(p, 3, 12, 11, 19)
    raised(p, 13, 12, 20, 19)


def stand_alone_server(p):
    p.fill(6, 1, 17, 22, DARK)
    p.frame(6, 1, 17, 22, BLACK)
    for y in (4, 8, 12):
        p.line(8, y, 15, y, SILVER)
    p.fill(8, 18, 9, 19, LIME)
    p.fill(12, 18, 13, 19, YELLOW)


def layout_html(p):
    page(p, 2, 1, 21, 22)
    p.text(4, 3, 'H', RED)
    p.text(8, 3, 'T', RED)
    sunken(p, 4, 11, 18, 14)
    raised(p, 4, 16, 11, 20)


def image_list(p):
    for i, colour in enumerate((GREY, DARK)):
        p.fill(1 + i * 3, 1 + i * 3, 14 + i * 3, 14 + i * 3, colour)
    landscape(p, 7, 7, 22, 22)


def data_module_pool(p):
    database(p, 1, 2)
    database(p, 8, 7)
    database(p, 15, 12)


def progress_indicator(p):
    """An hourglass."""
    p.fill(5, 1, 18, 2, BROWN)
    p.fill(5, 21, 18, 22, BROWN)
    for i in range(8):
        p.line(6 + i * 5 // 8, 3 + i, 17 - i * 5 // 8, 3 + i, WHITE)
        p.line(6 + i * 5 // 8, 20 - i, 17 - i * 5 // 8, 20 - i, WHITE)
    p.fill(8, 16, 15, 19, YELLOW)
    p.fill(11, 9, 12, 15, YELLOW)
    p.line(6, 3, 11, 11, DARK)
    p.line(17, 3, 12, 11, DARK)
    p.line(6, 20, 11, 12, DARK)
    p.line(17, 20, 12, 12, DARK)


def jquery_widget(p):
    p.disc(12, 12, 10, BLUE)
    p.text(6, 9, 'jQ', WHITE)
    p.line(4, 16, 19, 16, WHITE)


def ajax_notifier(p):
    p.disc(11, 12, 7, YELLOW)
    p.ring(11, 12, 7, BROWN)
    p.fill(4, 16, 18, 18, YELLOW)
    p.line(4, 18, 18, 18, BROWN)
    p.fill(10, 19, 12, 21, BROWN)
    bolt(p, 16, 0, RED)


def responder_event(p):
    globe(p, 9, 13, 8)
    bolt(p, 15, 1, ORANGE)


def responder_redirect(p):
    globe(p, 9, 13, 8)
    p.fill(13, 3, 20, 4, RED)
    p.line(18, 1, 21, 3, RED)
    p.line(18, 6, 21, 4, RED)
    p.line(18, 2, 20, 3, RED)
    p.line(18, 5, 20, 4, RED)


def dir_lister(p):
    folder(p, 1, 3, 22, 21)
    for i in range(4):
        p.fill(4, 9 + i * 3, 5, 9 + i * 3, BLACK)
        p.line(7, 9 + i * 3, 18, 9 + i * 3, DARK)


def auther_list(p):
    text_lines(p, 8, 3, 22, 4, BLACK, 3)
    key(p, 1, 14)


def auther_ini(p):
    page(p, 6, 1, 22, 17)
    p.text(8, 4, 'INI', NAVY)
    key(p, 1, 14)


def auther_event(p):
    key(p, 1, 14)
    bolt(p, 12, 1, ORANGE)


PICTURES = {
    # KV Standard
    'TKVSilverlight': lambda p: player(p, 'SL', PURPLE),
    'TKVSilverlightVideo': lambda p: player(p, 'SV', (70, 90, 160)),
    'TKVApplet': lambda p: player(p, 'J', BROWN),
    'TKVButton': button,
    'TKVCheckBox': check_box,
    'TKVComboBox': combo_box,
    'TKVEdit': edit,
    'TKVFile': file_upload,
    'TKVFlash': lambda p: player(p, 'F', RED),
    'TKVHRule': rule,
    'TKVImage': image,
    'TKVImageFile': image_file,
    'TKVImageButton': image_button,
    'TKVList': bullet_list,
    'TKVLabel': label,
    'TKVListbox': list_box,
    'TKVLink': link,
    'TKVMemo': memo,
    'TKVMenu': menu,
    'TKVProgressBar': progress_bar,
    'TKVRadioGroup': radio_group,
    'TKVRectangle': rectangle,
    'TKVRegion': region,
    'TKVText': text,
    'TKVTimer': timer,
    'TKVGrid': grid,
    'TKVTreeView': tree_view,
    'TKVURL': url,
    'TKVURLWindow': url_window,
    'TKVActiveX': lambda p: player(p, 'AX', DARK),
    'TKVMPEG': lambda p: player(p, 'MP', GREEN),
    'TKVQuickTime': lambda p: player(p, 'QT', BLUE),
    'TKVCalendar': calendar,
    'TKVOrderedListbox': ordered_list_box,
    'TKVTabControl': tab_control,
    'TKVTimeEdit': time_edit,
    'TKVRadioButton': radio_button,
    # KV Data
    'TKVDBCheckBox': bound(check_box),
    'TKVDBComboBox': bound(combo_box),
    'TKVDBEdit': bound(edit),
    'TKVDBGrid': bound(grid),
    'TKVDBImage': bound(image),
    'TKVDBLabel': bound(label),
    'TKVDBListbox': bound(list_box),
    'TKVDBLookupListBox': bound(list_box, lookup=True),
    'TKVDBLookupComboBox': bound(combo_box, lookup=True),
    'TKVDBFile': bound(file_upload),
    'TKVDBMemo': bound(memo),
    'TKVDBNavigator': navigator,
    'TKVDBText': bound(text),
    'TKVDBRadioGroup': bound(radio_group),
    # KV Control
    'TKVTemplateProcessorHTML': template_processor,
    'TKVLayoutMgrForm': layout_form,
    'TKVStandAloneServer': stand_alone_server,
    'TKVLayoutMgrHTML': layout_html,
    'TKVImageList': image_list,
    'TKVDataModulePool': data_module_pool,
    'TKVProgressIndicator': progress_indicator,
    'TKVJQueryWidget': jquery_widget,
    'TKVAJAXNotifier': ajax_notifier,
    # KV URL Responders
    'TKVURLResponderEvent': responder_event,
    'TKVURLResponderRedirect': responder_redirect,
    'TKVURLResponderDirLister': dir_lister,
    # KV Authentication
    'TKVAutherList': auther_list,
    'TKVAutherINI': auther_ini,
    'TKVAutherEvent': auther_event,
}


def main():
    folder_name = sys.argv[1] if len(sys.argv) > 1 else 'design/pictures'
    os.makedirs(folder_name, exist_ok=True)
    drawn = {}
    for name, draw in PICTURES.items():
        picture = Picture()
        draw(picture)
        data = picture.bmp()
        assert data not in drawn, f'{name} looks like {drawn.get(data)}'
        drawn[data] = name
        with open(os.path.join(folder_name, name + '.bmp'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
