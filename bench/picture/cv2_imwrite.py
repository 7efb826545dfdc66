#!/usr/bin/python3
"""The peer of the PNG export benchmark: cv2.imwrite of the same picture.

cv2_imwrite.py IN.png OUT.png RUNS reads IN.png and prints the best time of
RUNS calls of cv2.imwrite(OUT.png) with OpenCV's default PNG settings, in
seconds.
"""
import sys
import time

import cv2

picture = cv2.imread(sys.argv[1], cv2.IMREAD_COLOR)
best = float("inf")
for _ in range(int(sys.argv[3])):
    t = time.perf_counter()
    if not cv2.imwrite(sys.argv[2], picture):
        sys.exit("cv2.imwrite failed")
    best = min(best, time.perf_counter() - t)
print(best)
