#!/usr/bin/python3
"""The peer of the contour benchmark: scikit-image's find_contours on the
same 513 x 513 patch at the same 256 levels. Prints the best time of a few
runs in seconds."""
import sys
import time

import numpy as np
from skimage import measure


def patch(n=513):
    y, x = np.mgrid[0:n, 0:n].astype(np.float32)
    v = (np.sin(x / np.float32(17)) * np.cos(y / np.float32(23)) * np.float32(1000)
         + np.float32(50) * np.exp(-((x - 200) ** 2 + (y - 300) ** 2) / np.float32(400)) + x * np.float32(0.3))
    return v.astype(np.float32)


def main():
    v = patch()
    lo, hi = float(v.min()), float(v.max())
    count = 256
    levels = [lo + (hi - lo) / (count + 1) * i for i in range(1, count + 1)]
    best = 1e9
    for _ in range(int(sys.argv[1]) if len(sys.argv) > 1 else 3):
        t = time.perf_counter()
        for level in levels:
            measure.find_contours(v, level)
        best = min(best, time.perf_counter() - t)
    print(best)


main()
