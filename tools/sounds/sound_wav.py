#!/usr/bin/env python3
"""Writes sound.wav, the short tone arraymgr plays when its sound is switched on: 0.25 s of a
880 Hz sine, 8 kHz 16-bit mono PCM, faded in and out so that it does not click.

`sound_wav.py OUT.wav`
"""

import math
import struct
import sys
import wave

RATE = 8000
SECONDS = 0.25
FREQUENCY = 880.0
FADE = 200  # samples


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: sound_wav.py OUT.wav\n")
        return 2
    count = int(RATE * SECONDS)
    frames = bytearray()
    for i in range(count):
        envelope = min(1.0, i / FADE, (count - 1 - i) / FADE)
        value = int(12000 * envelope * math.sin(2 * math.pi * FREQUENCY * i / RATE))
        frames += struct.pack("<h", value)
    with wave.open(argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
