#!/usr/bin/env python3
"""Draws the file selection window's pictures, 16 x 16: the drives of its drive list (a fixed
disk, a removable disk, a disk on the network) and the folders of its directory list (the
parents on the path, the one shown, open, and the ones inside it).

`small_dialog_bitmaps.py OUT.scr`, or to standard output without an argument.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window_bitmaps import (BLACK, BLUE, BROWN, DARK, GREY, LGREEN, WHITE, YELLOW, Canvas,  # noqa: E402
                                 write_screen_source)


def drive_body(c, top=6):
    # A drive seen from the front: a grey box with its lamp and slot.
    c.box(1, top, 14, top + 6, GREY)
    c.line(2, top + 1, 13, top + 1, WHITE)
    c.set(12, top + 4, LGREEN)
    c.set(11, top + 4, LGREEN)


def hard_drive():
    c = Canvas(16, 16)
    drive_body(c)
    c.line(3, 10, 8, 10, DARK)
    return c


def soft_drive():
    c = Canvas(16, 16)
    drive_body(c)
    # The slot, and a diskette half way in.
    c.line(3, 9, 9, 9, BLACK)
    c.box(4, 2, 9, 8, BLUE)
    c.fill(5, 3, 8, 4, WHITE)
    return c


def network_drive():
    c = Canvas(16, 16)
    drive_body(c, 3)
    c.line(3, 7, 8, 7, DARK)
    # The cable down to the network line.
    c.line(7, 10, 7, 13, BLACK)
    c.line(1, 14, 14, 14, BLACK, 1)
    c.fill(6, 13, 8, 15, DARK)
    return c


def folder(open_, tint=YELLOW):
    c = Canvas(16, 16)
    c.box(1, 4, 6, 6, tint, BROWN)  # the tab
    c.box(1, 5, 14, 13, tint, BROWN)
    if open_:
        # The front flap tilted down, the inside darker.
        c.fill(2, 6, 13, 8, BROWN)
        c.polygon([(3, 9), (15, 9), (13, 13), (1, 13)], tint)
        c.line(3, 9, 15, 9, BROWN)
        c.line(15, 9, 13, 13, BROWN)
    return c


def parent_directory():
    c = folder(True)
    return c


def current_directory():
    c = folder(True)
    # The folder shown has a mark on its flap.
    c.fill(6, 10, 9, 11, BLUE)
    return c


def child_directory():
    return folder(False)


PICTURES = {
    "hardDrive": hard_drive,
    "softDrive": soft_drive,
    "networkDrive": network_drive,
    "parentDirectory": parent_directory,
    "currentDirectory": current_directory,
    "childDirectory": child_directory,
}


def main(argv):
    write_screen_source(argv, "The file selection window's pictures, written by tools/bitmaps/small_dialog_bitmaps.py.",
                        [("", PICTURES)])


if __name__ == "__main__":
    main(sys.argv)
