#!/usr/bin/env python3
"""Draws the remote server list's pictures: the telephone of its connect button, with the
handset on its cradle ("phonedown") and lifted while a line exists ("phoneup").

`remote_window_bitmaps.py OUT.scr`, or to standard output without an argument.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window_bitmaps import BLACK, DARK, GREY, LGREEN, RED, WHITE, Canvas, write_screen_source  # noqa: E402


def telephone(lifted):
    c = Canvas(32, 32)
    # The body: a wedge with a dial on its face.
    c.polygon([(5, 30), (26, 30), (23, 16), (8, 16)], RED)
    c.line(5, 30, 26, 30, BLACK)
    c.line(5, 30, 8, 16, BLACK)
    c.line(26, 30, 23, 16, BLACK)
    c.line(8, 16, 23, 16, BLACK)
    c.ellipse(15, 23, 5, 4, WHITE, BLACK)
    c.ellipse(15, 23, 1, 1, DARK, DARK)
    for x, y in ((12, 21), (15, 20), (18, 21), (19, 24), (11, 24)):
        c.set(x, y, BLACK)
    if lifted:
        # The handset raised over the cradle, tilted, the cord hanging to the body, and the
        # line's lamp lit.
        c.line(4, 9, 22, 3, RED, 3)
        c.ellipse(4, 10, 3, 2, RED, BLACK)
        c.ellipse(23, 4, 3, 2, RED, BLACK)
        for y in range(11, 16, 2):
            c.set(6 + (y % 4), y, BLACK)
        c.fill(25, 18, 27, 20, LGREEN)
        c.frame(24, 17, 28, 21, BLACK)
    else:
        # The handset resting across the top of the body.
        c.line(6, 13, 25, 13, RED, 3)
        c.ellipse(6, 13, 3, 2, RED, BLACK)
        c.ellipse(25, 13, 3, 2, RED, BLACK)
        c.line(8, 12, 23, 12, GREY)
    return c


PICTURES = {"phonedown": lambda: telephone(False), "phoneup": lambda: telephone(True)}


def main(argv):
    write_screen_source(argv, "The remote server list's pictures, written by tools/bitmaps/remote_window_bitmaps.py.",
                        [("", PICTURES)])


if __name__ == "__main__":
    main(sys.argv)
