#!/usr/bin/env python3
"""Draws the pictures of the property windows and the enclosure view as screen-source bitmaps.

The build runs it (screens/CMakeLists.txt): `enclosure_bitmaps.py OUT.scr`, or to standard
output without an argument. The drawing helpers and the palette are the main window's
(main_window_bitmaps.py); states keep their colours and shapes there too.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from main_window_bitmaps import (BLACK, BLUE, BROWN, CLEAR, CYAN, DARK, GREEN, GREY, LBLUE,  # noqa: E402
                                 LCYAN, LGREEN, LRED, RED, WHITE, YELLOW, Canvas, cross, disk_stack,
                                 write_screen_source)


# ---- Large pictures of the physical-drive window (32 x 32) ----

def dotted_outline(c, x0, y0, x1, y1):
    for x in range(x0, x1 + 1, 2):
        c.set(x, y0, DARK)
        c.set(x, y1, DARK)
    for y in range(y0, y1 + 1, 2):
        c.set(x0, y, DARK)
        c.set(x1, y, DARK)


def big_empty():
    c = Canvas(32, 32)
    dotted_outline(c, 3, 6, 28, 25)
    return c


def big_drive():
    """A hard disk seen from above: its case, the platter, the head arm and the lamp."""
    c = Canvas(32, 32)
    c.box(2, 4, 29, 27, GREY)
    c.fill(3, 5, 28, 5, WHITE)
    c.ellipse(14, 15, 9, 9, LCYAN, DARK)
    c.ellipse(14, 15, 2, 2, GREY, BLACK)
    c.line(26, 7, 17, 16, BLACK, 2)
    c.box(25, 6, 27, 8, DARK)
    c.fill(25, 25, 27, 25, LGREEN)
    return c


def big_tape():
    """A tape cartridge: its shell, the window with both reels and the tape between them."""
    c = Canvas(32, 32)
    c.box(1, 7, 30, 25, DARK)
    c.box(4, 10, 27, 19, WHITE)
    for cx in (10, 21):
        c.ellipse(cx, 14, 3, 3, GREY, BLACK)
        c.set(cx, 14, BLACK)
    c.line(10, 18, 21, 18, BROWN)
    c.fill(7, 22, 24, 23, GREY)
    return c


def big_cdrom():
    """A compact disc: the silver ring, its hub and a highlight."""
    c = Canvas(32, 32)
    c.ellipse(15.5, 15.5, 14, 14, GREY, BLACK)
    c.ellipse(15.5, 15.5, 11, 11, LCYAN, GREY)
    c.ellipse(15.5, 15.5, 4, 4, WHITE, BLACK)
    c.ellipse(15.5, 15.5, 1, 1, CLEAR, BLACK)
    c.arc(15.5, 15.5, 8, 100, 160, WHITE, 2)
    return c


def array_picture(members):
    """An array of `members` disks: that many small disks in two rows and its count."""
    c = Canvas(32, 32)
    c.frame(0, 0, 31, 31, DARK)
    for d in range(members):
        col, row = d % 4, d // 4
        x, y = 2 + col * 7, 4 + row * 13
        disk_stack(c, x, y, 6, 10, GREY, WHITE)
    return c


# ---- Slot handles of the enclosure view's channel lists (16 x 16) ----

def handle(state):
    """A drive carrier's handle; an empty slot is only its outline."""
    c = Canvas(16, 16)
    if state == "empty":
        dotted_outline(c, 1, 2, 14, 13)
        return c
    c.box(1, 2, 14, 13, GREY)
    c.fill(2, 3, 13, 3, WHITE)
    for y in (6, 8, 10):
        c.line(3, y, 9, y, DARK)
    lamp = LGREEN if state == "disk" else LRED
    c.fill(11, 5, 12, 6, lamp)
    if state == "failed":
        cross(c, 3, 5, 6)
    return c


def tape_handle():
    c = Canvas(16, 16)
    c.box(1, 2, 14, 13, DARK)
    c.box(3, 4, 12, 8, WHITE)
    for cx in (5, 10):
        c.set(cx, 6, BLACK)
    c.fill(4, 10, 11, 11, GREY)
    return c


def cdrom_handle():
    c = Canvas(16, 16)
    c.box(1, 2, 14, 13, GREY)
    c.fill(2, 3, 13, 3, WHITE)
    c.fill(3, 6, 12, 7, DARK)  # the tray
    c.ellipse(7.5, 10, 2, 2, LCYAN, BLACK)
    return c


# ---- Indicators (24 x 24) ----

def fan():
    """A fan: its square housing, four curved blades round the hub."""
    c = Canvas(24, 24)
    c.box(1, 1, 22, 22, GREY)
    c.ellipse(11.5, 11.5, 9, 9, DARK, BLACK)
    for a in range(0, 360, 90):
        pts = []
        for t in range(0, 60, 10):
            r = 2 + t / 8
            ang = math.radians(a + t)
            pts.append((11.5 + r * math.cos(ang), 11.5 - r * math.sin(ang)))
        back = math.radians(a + 55)
        pts.append((11.5 + 4 * math.cos(back), 11.5 - 4 * math.sin(back)))
        c.polygon(pts, LBLUE)
    c.ellipse(11.5, 11.5, 2, 2, WHITE, BLACK)
    for (x, y) in ((3, 3), (20, 3), (3, 20), (20, 20)):
        c.set(x, y, BLACK)
    return c


def power_supply():
    """A power supply: its box with the mains socket and a lightning bolt."""
    c = Canvas(24, 24)
    c.box(1, 4, 22, 20, GREY)
    c.fill(2, 5, 21, 5, WHITE)
    c.box(3, 8, 8, 14, DARK)
    c.fill(4, 10, 4, 12, BLACK)
    c.fill(7, 10, 7, 12, BLACK)
    c.polygon([(16, 6), (11, 13), (14, 13), (12, 19), (18, 11), (15, 11), (17, 6)], YELLOW)
    c.line(16, 6, 11, 13, BLACK)
    c.line(12, 19, 18, 11, BLACK)
    return c


def thermometer():
    """A thermometer with its scale; the column stands low ("cold")."""
    c = Canvas(24, 24)
    c.box(10, 1, 14, 17, WHITE)
    c.ellipse(12, 19, 3, 3, RED, BLACK)
    c.fill(11, 11, 13, 17, RED)
    for y in range(3, 16, 3):
        c.line(15, y, 17, y, BLACK)
    c.line(4, 6, 8, 6, BLUE)
    c.line(6, 4, 6, 8, BLUE)
    c.set(4, 4, BLUE)
    c.set(8, 8, BLUE)
    c.set(4, 8, BLUE)
    c.set(8, 4, BLUE)
    return c


def pictures():
    out = {
        "empdrv": big_empty(),
        "bigdrive": big_drive(),
        "bigtape": big_tape(),
        "bigcdrom": big_cdrom(),
    }
    for n in range(1, 9):
        out["ARRAY%d" % n] = array_picture(n)
    out["hdhandle_1"] = handle("empty")
    out["hdhandle_2"] = handle("disk")
    out["hdhandle_3"] = handle("failed")
    out["tphandle"] = tape_handle()
    out["cdhandle"] = cdrom_handle()
    out["fan"] = fan()
    out["powersupply"] = power_supply()
    out["cold"] = thermometer()
    return out


def main(argv):
    write_screen_source(argv, "The property windows' and the enclosure view's pictures, written by "
                        "tools/bitmaps/enclosure_bitmaps.py at build time.", [("", pictures)])


if __name__ == "__main__":
    main(sys.argv)
