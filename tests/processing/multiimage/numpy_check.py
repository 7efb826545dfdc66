#!/usr/bin/python3
"""Reference arithmetic in numpy for the combine and calibration tests.

median W H N IN OUT: IN holds N float32 frames of W x H; OUT gets their
    median along the frame axis as float32.
calibrate W H IMAGE BIAS DARK FLAT OUT: raw float32 frames; bias and dark
    subtracted in float64 and clamped to [FLT_MIN, FLT_MAX], then times
    m / flat where m is the mean of the 100 x 100 centre box (outside = 0)
    and flat > FLT_MIN.
"""
import sys

import numpy as np

FLT_MIN = np.float64(np.finfo(np.float32).tiny)
FLT_MAX = np.float64(np.finfo(np.float32).max)


def load(path, w, h, n=1):
    a = np.fromfile(path, dtype=np.float32)
    return a.reshape((n, h, w)) if n > 1 else a.reshape((h, w))


def median(w, h, n, src, out):
    stack = load(src, w, h, n)
    np.median(stack, axis=0).astype(np.float32).tofile(out)


def subtract(v, frame):
    d = v.astype(np.float64) - frame.astype(np.float64)
    d = np.where(np.isnan(d) | (d < FLT_MIN), FLT_MIN, d)
    return np.minimum(d, FLT_MAX).astype(np.float32)


def calibrate(w, h, image, bias, dark, flat, out):
    v = load(image, w, h)
    v = subtract(v, load(bias, w, h))
    v = subtract(v, load(dark, w, h))
    f = load(flat, w, h)
    cx, cy = w // 2, h // 2
    box = np.zeros((100, 100), dtype=np.float64)
    x0, y0 = cx - 50, cy - 50
    xs, ys = max(x0, 0), max(y0, 0)
    xe, ye = min(cx + 50, w), min(cy + 50, h)
    box[ys - y0:ye - y0, xs - x0:xe - x0] = v[ys:ye, xs:xe]
    m = box.sum() / 10000.0
    with np.errstate(all="ignore"):
        scaled = ((m / f.astype(np.float64)) * v.astype(np.float64)).astype(np.float32)
    np.where(f > np.float32(FLT_MIN), scaled, v).astype(np.float32).tofile(out)


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "median":
        median(int(args[0]), int(args[1]), int(args[2]), args[3], args[4])
    elif cmd == "calibrate":
        calibrate(int(args[0]), int(args[1]), *args[2:7])
    else:
        sys.exit("unknown command " + cmd)
