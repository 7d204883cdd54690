#!/usr/bin/env python3
"""Draws the pictures of the logical-drive, easy-configuration and batch windows.

`logical_drive_bitmaps.py OUT.scr` (the build runs it), or to standard output without an
argument. The drawing helpers and the palette are the main window's script's.

  choosed   a drive row picked for the logical drive or the batch: the ready disk with a tick
  batchdrv  a drive row taken back: the plain ready disk
  on, off   the multi-array switch: its lever up (on, green lamp) or down (off, grey lamp)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from main_window_bitmaps import (BLACK, DARK, GREY, LGREEN, WHITE, Canvas,  # noqa: E402
                                 small_disk, tick, write_screen_source)


def chosen_disk():
    c = small_disk()
    tick(c, 6, 5, 8)
    return c


def switch(on):
    """A 32 x 32 toggle switch: a plate, a slot, the lever thrown up or down, a lamp."""
    c = Canvas(32, 32)
    c.box(6, 2, 25, 29, GREY)
    c.line(7, 3, 24, 3, WHITE)
    c.line(7, 3, 7, 28, WHITE)
    c.box(13, 8, 18, 23, DARK)
    if on:
        c.box(12, 6, 19, 14, WHITE)
        c.line(13, 14, 18, 14, DARK)
    else:
        c.box(12, 17, 19, 25, WHITE)
        c.line(13, 17, 18, 17, DARK)
    c.ellipse(15.5, 27, 2, 1.5, LGREEN if on else DARK, BLACK)
    return c


def pictures():
    return {
        "choosed": chosen_disk(),
        "batchdrv": small_disk(),
        "on": switch(True),
        "off": switch(False),
    }


def main(argv):
    write_screen_source(argv, "The logical-drive windows' pictures, written by tools/bitmaps/logical_drive_bitmaps.py.", [("", pictures)])


if __name__ == "__main__":
    main(sys.argv)
