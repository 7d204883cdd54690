#!/usr/bin/env python3
"""Draws the array creation window's pictures and writes them as screen-source bitmaps.

The build runs it (screens/CMakeLists.txt): `array_bitmaps.py OUT.scr`, or to standard output
without an argument. Every array keeps one colour (and its number) in all its pictures:

  array0          an empty array slot: a dashed frame (60 x 28)
  array_A_M       array A (0-7) of M + 1 disks (M 0-7): the disks in two rows of four (60 x 28)
  Ready_A_0       a disk taken into array A, as its channel-list row shows it (16 x 16)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window_bitmaps import (BLACK, BLUE, BROWN, CYAN, DARK, GREY, LBLUE, LCYAN, LGREEN,  # noqa: E402
                                 LMAGENTA, MAGENTA, WHITE, YELLOW, Canvas, small_disk, write_screen_source)

# One colour per array, the same bands as the members' rows of the main window.
ARRAY_COLOURS = [LBLUE, LMAGENTA, LCYAN, CYAN, MAGENTA, BLUE, BROWN, WHITE]
WIDTH, HEIGHT = 60, 28


def empty_array():
    c = Canvas(WIDTH, HEIGHT)
    for x in range(1, WIDTH - 1, 3):
        c.set(x, 1, DARK)
        c.set(x, HEIGHT - 2, DARK)
    for y in range(1, HEIGHT - 1, 3):
        c.set(1, y, DARK)
        c.set(WIDTH - 2, y, DARK)
    return c


def array_of(index, disks):
    colour = ARRAY_COLOURS[index]
    c = Canvas(WIDTH, HEIGHT)
    c.frame(0, 0, WIDTH - 1, HEIGHT - 1, colour)
    c.digit(2, 2, str(index + 1), BLACK)
    for d in range(disks):
        col, row = d % 4, d // 4
        x, y = 8 + col * 13, 2 + row * 13
        c.box(x, y, x + 11, y + 10, GREY)
        c.fill(x + 1, y + 3, x + 10, y + 6, colour)
        c.fill(x + 1, y + 1, x + 10, y + 1, WHITE)
        c.set(x + 9, y + 9, LGREEN)
    return c


def pictures():
    out = {"array0": empty_array()}
    for a in range(8):
        for m in range(8):
            out["array_%d_%d" % (a, m)] = array_of(a, m + 1)
        out["Ready_%d_0" % a] = small_disk(band=ARRAY_COLOURS[a], digit=str(a + 1), lamp=YELLOW)
    return out


def main(argv):
    write_screen_source(argv, "The array creation window's pictures, written by tools/bitmaps/array_bitmaps.py at build time.", [("", pictures)])


if __name__ == "__main__":
    main(sys.argv)
