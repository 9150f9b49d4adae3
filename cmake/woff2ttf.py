#!/usr/bin/env python3
"""Joins web-font subsets of one face into a single TrueType file.

Usage: woff2ttf.py OUTPUT.ttf INPUT.woff2 [INPUT.woff2 ...]

The registry ships each face split by script (latin, latin-ext, ...); JUCE loads one
TrueType file per typeface, so the subsets are decompressed and merged here.
"""
import os
import sys

from fontTools.merge import Merger
from fontTools.ttLib import TTFont


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    out, inputs = argv[1], argv[2:]
    plain = []
    for i, path in enumerate(inputs):
        font = TTFont(path)
        font.flavor = None
        tmp = out + ".part%d.ttf" % i
        font.save(tmp)
        plain.append(tmp)
    if len(plain) == 1:
        merged = TTFont(plain[0])
    else:
        merged = Merger().merge(plain)
    merged.flavor = None
    merged.save(out)
    for tmp in plain:
        os.remove(tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
