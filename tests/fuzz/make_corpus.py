"""Writes the loader fuzz target's seed corpus: a few small TGA files, good and bad, that start
the fuzzer near every branch of the loader.

usage: make_corpus.py [directory]   (default: corpus/ beside this script)
"""

import os
import struct
import sys

HEADER = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0])  # uncompressed true colour, no ID or colour map


def tga(width, height, bits, pixels, descriptor=0, header=HEADER):
    return header + struct.pack("<HHBB", width, height, bits, descriptor) + bytes(pixels)


SEEDS = {
    "rgb_2x2.tga": tga(2, 2, 24, [10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33]),
    "rgb_2x2_depth16.tga": tga(2, 2, 16, range(16)),
    "rgb_2x2_truncated.tga": tga(2, 2, 24, range(11)),
    "rgb_3x3_odd_rows.tga": tga(3, 3, 24, range(27)),
    "rgba_0x4_empty.tga": tga(0, 4, 32, []),
    "rgba_2x1_top_left.tga": tga(2, 1, 32, [10, 20, 30, 40, 11, 21, 31, 41], descriptor=0x28),
    "rgb_4097x1_too_wide.tga": tga(4097, 1, 24, range(12)),
    "rle_2x2.tga": tga(2, 2, 24, range(12), header=bytes([0, 0, 10]) + HEADER[3:]),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print(f"{len(SEEDS)} seeds in {out}")


if __name__ == "__main__":
    main()
