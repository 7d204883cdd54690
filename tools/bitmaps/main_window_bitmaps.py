#!/usr/bin/env python3
"""Draws the main window's pictures and writes them as screen-source bitmaps.

The build runs it (screens/CMakeLists.txt) and compiles what it writes with the other screen
sources: `main_window_bitmaps.py OUT.scr`, or to standard output without an argument. Change a
picture here and look at the result on the headless display.

Colours are the screen file's palette: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
6 brown, 7 light grey, 8 dark grey, 9 light blue, A light green, B light cyan, C light red,
D light magenta, E yellow, F white; '.' is transparent. States keep one colour each (online
and optimal green, degraded and working amber, failed red, hot spare blue, ready grey) and
say themselves by a shape too: a tick, an exclamation mark, a cross, an arrow.
"""

import math
import sys

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = "01234567"
DARK, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = "89ABCDEF"
CLEAR = "."

# Three-by-five digits for the numbers some pictures carry.
DIGITS = {
    "0": ["111", "101", "101", "101", "111"],
    "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"],
    "3": ["111", "001", "011", "001", "111"],
    "4": ["101", "101", "111", "001", "001"],
    "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"],
    "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"],
}


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.p = [[CLEAR] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = c

    def get(self, x, y):
        return self.p[y][x] if 0 <= x < self.w and 0 <= y < self.h else CLEAR

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def box(self, x0, y0, x1, y1, inside, edge=BLACK):
        self.fill(x0, y0, x1, y1, inside)
        self.frame(x0, y0, x1, y1, edge)

    def line(self, x0, y0, x1, y1, c, thick=1):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            for t in range(thick):
                self.set(x0 + t, y0, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def ellipse(self, cx, cy, rx, ry, inside=None, edge=BLACK):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx) / (rx + 0.5)) ** 2 + ((y - cy) / (ry + 0.5)) ** 2
                if d <= 1.0:
                    inner = ((x - cx) / (rx - 0.5)) ** 2 + ((y - cy) / (ry - 0.5)) ** 2 if rx > 1 and ry > 1 else 0
                    if inner > 1.0:
                        self.set(x, y, edge)
                    elif inside is not None:
                        self.set(x, y, inside)

    def arc(self, cx, cy, r, start, end, c, thick=1):
        steps = int(abs(end - start) * r / 12) + 8
        for i in range(steps + 1):
            a = math.radians(start + (end - start) * i / steps)
            for t in range(thick):
                self.set(round(cx + (r - t) * math.cos(a)), round(cy - (r - t) * math.sin(a)), c)

    def polygon(self, points, c):
        for y in range(self.h):
            xs = []
            n = len(points)
            for i in range(n):
                (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(math.ceil(a - 0.01), math.floor(b + 0.01) + 1):
                    self.set(x, y, c)

    def digit(self, x, y, d, c, scale=1):
        for row, bits in enumerate(DIGITS[d]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    self.fill(x + col * scale, y + row * scale, x + col * scale + scale - 1,
                              y + row * scale + scale - 1, c)

    def paste(self, other, x, y):
        for j in range(other.h):
            for i in range(other.w):
                if other.p[j][i] != CLEAR:
                    self.set(x + i, y + j, other.p[j][i])

    def rows(self):
        return ["".join(r) for r in self.p]


# ---- Marks that say a state by their shape ----

def tick(c, x, y, size, colour=LGREEN):
    """A tick whose bottom point is at (x + size/3, y + size)."""
    for t in range(2):
        c.line(x, y + size * 2 // 3 + t, x + size // 3, y + size + t, BLACK)
        c.line(x + size // 3, y + size + t, x + size, y + t, BLACK)
    c.line(x + 1, y + size * 2 // 3, x + size // 3, y + size - 1, colour)
    c.line(x + size // 3, y + size - 1, x + size - 1, y + 1, colour)


def cross(c, x, y, size, colour=LRED):
    for t in (-1, 1):
        c.line(x, y + t, x + size, y + size + t, BLACK)
        c.line(x, y + size + t, x + size, y + t, BLACK)
    c.line(x, y, x + size, y + size, colour)
    c.line(x, y + size, x + size, y, colour)
    c.line(x + 1, y, x + size, y + size - 1, colour)
    c.line(x + 1, y + size, x + size, y + 1, colour)


def warning(c, x, y, size, colour=YELLOW):
    """A warning triangle with an exclamation mark, its apex at (x + size/2, y)."""
    c.polygon([(x + size / 2, y), (x + size, y + size), (x, y + size)], BLACK)
    c.polygon([(x + size / 2, y + 2), (x + size - 2, y + size - 1), (x + 2, y + size - 1)], colour)
    mid = x + size // 2
    c.fill(mid, y + size // 3, mid, y + size - 4, BLACK)
    c.set(mid, y + size - 2, BLACK)


def round_arrow(c, cx, cy, r, colour, thick=2):
    """Two arcs chasing each other round (cx, cy), each with its head."""
    for start in (20, 200):
        c.arc(cx, cy, r, start, start + 140, colour, thick)
        a = math.radians(start + 140)
        hx, hy = round(cx + (r - thick / 2) * math.cos(a)), round(cy - (r - thick / 2) * math.sin(a))
        d = math.radians(start + 140 + 90)
        px, py = math.cos(a), -math.sin(a)
        tx, ty = math.cos(d), -math.sin(d)
        c.polygon([(hx + px * 3, hy + py * 3), (hx - px * 3, hy - py * 3), (hx + tx * 4, hy + ty * 4)], colour)


# ---- Drives ----

def disk_stack(c, x, y, w, h, body, top, edge=BLACK):
    """A drive as a cylinder of platters, its top ellipse at (x .. x+w, y)."""
    ry = max(2, h // 6)
    c.fill(x, y + ry, x + w, y + h - ry, body)
    c.ellipse(x + w / 2, y + h - ry, w / 2, ry, body, edge)
    c.fill(x + 1, y + ry, x + w - 1, y + h - ry, body)
    for yy in range(y + ry, y + h - ry + 1):
        c.set(x, yy, edge)
        c.set(x + w, yy, edge)
    c.ellipse(x + w / 2, y + ry, w / 2, ry, top, edge)


def small_disk(body=GREY, top=WHITE, lamp=DARK, band=None, digit=None):
    """A 16 x 16 disk drive: a box with its label, a slot and a lamp."""
    c = Canvas(16, 16)
    c.box(1, 3, 14, 13, body)
    c.fill(2, 4, 13, 4, top)
    c.line(2, 11, 13, 11, DARK)
    c.fill(11, 12, 12, 12, lamp)
    if band is not None:
        c.fill(2, 6, 13, 9, band)
    if digit is not None:
        c.digit(3, 5, digit, BLACK)
    return c


def row_icons():
    out = {}
    out["RDY"] = small_disk()
    empty = Canvas(16, 16)
    for x in range(1, 15, 2):
        empty.set(x, 3, DARK)
        empty.set(x, 13, DARK)
    for y in range(3, 14, 2):
        empty.set(1, y, DARK)
        empty.set(14, y, DARK)
    out["EMPTY"] = empty

    tape = Canvas(16, 16)
    tape.box(0, 3, 15, 12, DARK)
    tape.box(2, 5, 13, 9, WHITE)
    for cx in (5, 10):
        tape.ellipse(cx, 7, 2, 2, GREY, BLACK)
        tape.set(cx, 7, BLACK)
    tape.fill(4, 11, 11, 11, GREY)
    out["TAPE"] = tape

    cd = Canvas(16, 16)
    cd.ellipse(7.5, 7.5, 7, 7, GREY, BLACK)
    cd.ellipse(7.5, 7.5, 5, 5, LCYAN, GREY)
    cd.ellipse(7.5, 7.5, 2, 2, WHITE, BLACK)
    cd.set(7, 7, CLEAR)
    cd.set(8, 8, CLEAR)
    cd.set(7, 8, CLEAR)
    cd.set(8, 7, CLEAR)
    cd.line(4, 5, 6, 3, WHITE)
    out["CDROM"] = cd

    card = Canvas(16, 16)
    card.box(0, 3, 15, 11, GREEN, BLACK)
    card.box(2, 5, 6, 8, DARK, BLACK)
    card.box(9, 5, 12, 7, DARK, BLACK)
    for x in range(2, 15, 2):
        card.fill(x, 12, x, 13, YELLOW)
    card.fill(1, 12, 14, 12, YELLOW)
    card.set(13, 4, LGREEN)
    out["ADAPTER"] = card

    chip = Canvas(16, 16)
    chip.box(3, 3, 12, 12, DARK, BLACK)
    for i in range(4, 12, 2):
        for (x, y) in ((i, 1), (i, 2), (i, 13), (i, 14), (1, i), (2, i), (13, i), (14, i)):
            chip.set(x, y, GREY)
    chip.fill(5, 5, 10, 10, BLACK)
    chip.set(5, 5, WHITE)
    out["PROCESSOR"] = chip

    # One band colour and number per array; the lamp and a mark say the member's state.
    bands = [LBLUE, LMAGENTA, LCYAN, CYAN, MAGENTA, BLUE, BROWN, WHITE]
    for a in range(8):
        online = small_disk(band=bands[a], digit=str(a + 1), lamp=LGREEN)
        out["RDY_%d_0" % a] = online
        failed = small_disk(band=bands[a], digit=str(a + 1), lamp=LRED)
        cross(failed, 8, 5, 6)
        out["RDY_%d_1" % a] = failed
        predicted = small_disk(band=bands[a], digit=str(a + 1), lamp=YELLOW)
        warning(predicted, 8, 4, 7)
        out["RDY_%d_0_E" % a] = predicted
    return out


# ---- Logical drives ----

def logical_drive(body, top, mark=None):
    c = Canvas(32, 32)
    for i, yy in enumerate((14, 8, 2)):
        disk_stack(c, 3, yy, 24, 12, body, top)
    if mark == "tick":
        tick(c, 16, 17, 13)
    elif mark == "warning":
        warning(c, 16, 16, 14)
    elif mark == "cross":
        cross(c, 17, 17, 12)
    return c


def logical_drive_icons():
    out = {}
    empty = Canvas(32, 32)
    for i, yy in enumerate((14, 8, 2)):
        disk_stack(empty, 3, yy, 24, 12, CLEAR, CLEAR, DARK)
    for y in range(32):
        for x in range(32):
            if empty.get(x, y) == DARK and (x + y) % 3 == 0:
                empty.set(x, y, CLEAR)
    out["ldbig"] = empty
    out["hdbig0"] = logical_drive(GREEN, LGREEN)
    out["hdbig1"] = logical_drive(BROWN, YELLOW, "warning")
    out["hdbig2"] = logical_drive(RED, LRED, "cross")
    out["hdbigTick"] = logical_drive(BLUE, LBLUE, "tick")
    return out


# ---- Channel headers ----

def channel_header(number, state):
    """A SCSI cable's connector with the channel's number; amber '!' for one failed drive on
    the channel named, red cross for failures elsewhere or more than one."""
    c = Canvas(40, 16)
    colour = {0: GREY, 1: YELLOW, 2: LRED}[state]
    c.polygon([(1, 3), (20, 3), (18, 12), (3, 12)], BLACK)
    c.polygon([(2, 4), (19, 4), (17, 11), (4, 11)], colour)
    for x in range(4, 18, 2):
        c.set(x, 6, BLACK)
        c.set(x + 1, 9, BLACK)
    c.fill(21, 6, 26, 9, DARK)
    c.frame(21, 6, 26, 9, BLACK)
    c.digit(29, 3, str(number), BLACK, 2)
    if state == 1:
        c.fill(37, 2, 38, 9, BROWN)
        c.fill(37, 12, 38, 13, BROWN)
    elif state == 2:
        cross(c, 33, 1, 6)
        c.fill(29, 3, 34, 13, CLEAR)
        c.digit(29, 3, str(number), BLACK, 2)
    return c


def channel_headers():
    out = {}
    for n in (1, 2, 3):
        out["chnl%d" % n] = channel_header(n, 0)
        out["chnl%d_d" % n] = channel_header(n, 1)
        out["chnl%d_f" % n] = channel_header(n, 2)
    return out


# ---- Tool-box buttons (32 x 32) ----

def eye():
    c = Canvas(32, 32)
    c.polygon([(2, 16), (9, 9), (16, 7), (23, 9), (30, 16), (23, 23), (16, 25), (9, 23)], BLACK)
    c.polygon([(4, 16), (10, 10), (16, 9), (22, 10), (28, 16), (22, 22), (16, 23), (10, 22)], WHITE)
    c.ellipse(16, 16, 6, 6, LBLUE, BLUE)
    c.ellipse(16, 16, 3, 3, BLACK, BLACK)
    c.set(14, 14, WHITE)
    c.set(15, 14, WHITE)
    return c


def printer():
    c = Canvas(32, 32)
    c.box(8, 3, 23, 12, WHITE)
    for y in (6, 8, 10):
        c.line(10, y, 21, y, DARK)
    c.box(2, 12, 29, 24, GREY)
    c.fill(3, 13, 28, 14, WHITE)
    c.box(6, 20, 25, 29, WHITE)
    c.line(8, 23, 23, 23, DARK)
    c.line(8, 26, 20, 26, DARK)
    c.fill(25, 16, 27, 17, LGREEN)
    return c


def wand():
    c = Canvas(32, 32)
    c.line(5, 27, 20, 12, BLACK, 3)
    c.line(6, 26, 19, 13, BROWN, 1)
    c.line(18, 12, 21, 15, WHITE, 2)
    for (x, y, s) in ((23, 5, 3), (27, 13, 2), (15, 4, 2), (26, 22, 2)):
        c.line(x - s, y, x + s, y, YELLOW)
        c.line(x, y - s, x, y + s, YELLOW)
        c.set(x, y, WHITE)
    return c


def pencil():
    c = Canvas(32, 32)
    c.polygon([(22, 3), (29, 10), (11, 28), (4, 21)], BLACK)
    c.polygon([(22, 5), (27, 10), (11, 26), (6, 21)], YELLOW)
    c.line(20, 7, 25, 12, BROWN)
    c.polygon([(4, 21), (11, 28), (2, 30)], WHITE)
    c.polygon([(2, 27), (4, 29), (2, 30)], BLACK)
    c.polygon([(22, 3), (29, 10), (26, 13), (19, 6)], LRED)
    return c


def magnifier(mark=None):
    c = Canvas(32, 32)
    c.box(3, 2, 21, 27, WHITE)
    for y in range(6, 25, 3):
        c.line(6, y, 18, y, DARK)
    c.ellipse(17, 15, 7, 7, LCYAN, BLACK)
    c.ellipse(17, 15, 6, 6, None, GREY)
    c.line(22, 21, 28, 27, BLACK, 3)
    c.line(23, 21, 28, 26, BROWN, 1)
    c.set(14, 12, WHITE)
    c.set(15, 11, WHITE)
    if mark == "changed":
        c.ellipse(26, 6, 5, 5, LRED, BLACK)
        c.fill(26, 3, 26, 7, WHITE)
        c.set(26, 9, WHITE)
    return c


def gauge(value):
    """The rebuild rate as a dial; the needle at 0, midway or at 100."""
    c = Canvas(32, 32)
    c.ellipse(16, 18, 14, 14, WHITE, BLACK)
    c.fill(1, 24, 31, 32, CLEAR)
    c.fill(2, 23, 30, 24, BLACK)
    for deg, col in ((170, LGREEN), (135, LGREEN), (90, YELLOW), (45, LRED), (10, LRED)):
        a = math.radians(deg)
        c.line(round(16 + 11 * math.cos(a)), round(18 - 11 * math.sin(a)), round(16 + 13 * math.cos(a)),
               round(18 - 13 * math.sin(a)), col, 2)
    angle = {0: 178, 50: 90, 100: 2}[value]
    a = math.radians(angle)
    c.line(16, 18, round(16 + 10 * math.cos(a)), round(18 - 10 * math.sin(a)), BLACK, 2)
    c.ellipse(16, 18, 2, 2, RED, BLACK)
    if value == 0:
        c.digit(13, 25, "0", BLACK)
        c.digit(17, 25, "0", CLEAR)
    elif value == 100:
        c.digit(10, 25, "1", BLACK)
        c.digit(14, 25, "0", BLACK)
        c.digit(18, 25, "0", BLACK)
    return c


def rescan():
    c = Canvas(32, 32)
    disk_stack(c, 9, 9, 14, 14, GREY, WHITE)
    round_arrow(c, 16, 16, 14, BLUE)
    return c


def enclosure(mark):
    c = Canvas(32, 32)
    c.box(4, 4, 27, 27, GREY)
    for y in (8, 14, 20):
        c.box(7, y, 24, y + 4, WHITE, DARK)
        c.fill(21, y + 1, 22, y + 2, LGREEN if mark == "ok" else (LRED if y == 14 else LGREEN))
    if mark == "ok":
        tick(c, 14, 14, 15)
    else:
        warning(c, 13, 12, 17, LRED)
    return c


def drive_with(mark):
    c = Canvas(32, 32)
    disk_stack(c, 3, 5, 20, 22, GREY, WHITE)
    if mark == "format":
        c.polygon([(17, 20), (29, 8), (31, 11), (20, 23)], BLACK)
        c.polygon([(18, 20), (29, 9), (30, 11), (20, 22)], LMAGENTA)
        c.fill(16, 22, 21, 25, WHITE)
        c.frame(15, 21, 22, 26, BLACK)
    elif mark == "clock":
        c.ellipse(22, 21, 8, 8, YELLOW, BLACK)
        c.line(22, 21, 22, 15, BLACK)
        c.line(22, 21, 26, 23, BLACK)
        for deg in range(0, 360, 90):
            a = math.radians(deg)
            c.set(round(22 + 6 * math.cos(a)), round(21 - 6 * math.sin(a)), BLACK)
    elif mark in ("rebuild", "rebuilding"):
        colour = YELLOW if mark == "rebuilding" else DARK
        round_arrow(c, 21, 20, 9, colour)
        c.ellipse(21, 20, 4, 4, colour if mark == "rebuilding" else GREY, BLACK)
    return c


def ld_with(mark, active):
    c = Canvas(32, 32)
    body, top = (GREEN, LGREEN)
    for yy in (16, 10, 4):
        disk_stack(c, 1, yy, 20, 11, body, top)
    colour = YELLOW if active else DARK
    if mark == "init":
        c.polygon([(25, 6), (19, 18), (24, 18), (21, 30), (30, 14), (25, 14), (29, 6)], BLACK)
        c.polygon([(25, 8), (21, 17), (25, 17), (23, 26), (28, 15), (24, 15), (27, 8)], colour)
    else:
        c.box(19, 12, 31, 30, WHITE)
        for y in (16, 21, 26):
            c.fill(21, y - 1, 23, y + 1, colour)
            c.line(25, y, 29, y, DARK)
        tick(c, 20, 14, 5, colour)
    return c


def trash():
    c = Canvas(32, 32)
    c.box(5, 5, 26, 8, GREY)
    c.box(12, 2, 19, 5, GREY)
    c.polygon([(6, 9), (25, 9), (23, 30), (8, 30)], BLACK)
    c.polygon([(7, 10), (24, 10), (22, 29), (9, 29)], GREY)
    for x in (11, 15, 19):
        c.line(x, 12, x + (1 if x > 15 else (0 if x == 15 else -1)), 27, DARK, 2)
    return c


def toolbox():
    return {
        "eye": eye(),
        "print": printer(),
        "auto": wand(),
        "fresh1": pencil(),
        "lens": magnifier(),
        "lens_x": magnifier("changed"),
        "rebuildrt": gauge(50),
        "rebuildrt0": gauge(0),
        "rebuildrt100": gauge(100),
        "Rescan": rescan(),
        "alertok": enclosure("ok"),
        "alertbad": enclosure("bad"),
        "formatdisk": drive_with("format"),
        "formclok": drive_with("clock"),
        "rebuilder": drive_with("rebuild"),
        "rebuilderon": drive_with("rebuilding"),
        "initlogi": ld_with("init", False),
        "initlogion": ld_with("init", True),
        "paritylogi": ld_with("parity", False),
        "paritylogion": ld_with("parity", True),
        "trash": trash(),
    }


GROUPS = [
    ("The tool box: configuration, log, rebuild rate, rescan, enclosure alert, the drop targets "
     "and the trash (32 x 32).", toolbox),
    ("Logical-drive slots: empty, optimal, degraded, failed, chosen (32 x 32).", logical_drive_icons),
    ("Channel headers: no failed drive, one failed drive on the channel named, failures "
     "(40 x 16).", channel_headers),
    ("Channel-list rows: the device kinds, and array members by array (a band colour and "
     "number each): online, failed, predictive failure (16 x 16).", row_icons),
]


def write_screen_source(argv, header, groups):
    """Writes pictures as screen source, the one writer of every tools/bitmaps script.

    `header` is the first comment line (without '#'); `groups` is a list of (comment, pictures)
    where pictures is a dict of name -> Canvas, or a callable that returns one; a group's
    comment line is left out when it is empty. Each picture becomes a `bitmap NAME { rows }`
    block. The text goes to the path argv[1], else to standard output."""
    lines = ["# " + header]
    for comment, pictures in groups:
        if callable(pictures):
            pictures = pictures()
        if comment:
            lines += ["", "# " + comment]
        for name, canvas in pictures.items():
            if callable(canvas):
                canvas = canvas()
            lines += ["", "bitmap %s {" % name]
            lines += ["  " + row for row in canvas.rows()]
            lines.append("}")
    text = "\n".join(lines) + "\n"
    if len(argv) > 1:
        with open(argv[1], "w") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


def main(argv):
    write_screen_source(argv, "The main window's pictures, written by tools/bitmaps/main_window_bitmaps.py at build time.",
                        GROUPS)


if __name__ == "__main__":
    main(sys.argv)
