#!/usr/bin/python3
"""The peer of the combine benchmark: numpy's median along the frame axis.

numpy_median.py FRAMES SIDE RUNS prints the best time of RUNS calls of
np.median(stack, axis=0) on FRAMES float32 frames of SIDE x SIDE, in seconds.
"""
import sys
import time

import numpy as np

frames, side, runs = (int(a) for a in sys.argv[1:4])
rng = np.random.default_rng(1)
stack = (1000.0 + 25.0 * rng.standard_normal((frames, side, side))).astype(np.float32)
best = float("inf")
for _ in range(runs):
    t = time.perf_counter()
    np.median(stack, axis=0)
    best = min(best, time.perf_counter() - t)
print(best)
