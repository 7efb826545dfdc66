#!/usr/bin/python3
"""The frames and the numpy peer of the calibration benchmark.

calibrate_peers.py make DIR LIGHTS SIDE writes LIGHTS 16-bit lights
(light_00001.fit ...) with a float master dark (dark.fit) and flat (flat.fit)
of SIDE x SIDE into DIR.

calibrate_peers.py numpy DIR OUT reads the masters once, then every light,
subtracts the dark, multiplies by the centre box's mean over the flat and
writes float32 FITS into OUT: the same job as vexi-probe calibrate, files to
files. Prints the elapsed seconds.
"""
import glob
import os
import sys
import time

import numpy as np
from astropy.io import fits

if sys.argv[1] == "make":
    folder, lights, side = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    rng = np.random.default_rng(1)
    y, x = np.mgrid[0:side, 0:side]
    flat = (20000 * (1 - 0.3 * ((x - side / 2) ** 2 + (y - side / 2) ** 2) / side**2)).astype(np.float32)
    dark = (1000 + rng.normal(0, 5, (side, side))).astype(np.float32)
    fits.PrimaryHDU(dark).writeto(os.path.join(folder, "dark.fit"), overwrite=True)
    fits.PrimaryHDU(flat).writeto(os.path.join(folder, "flat.fit"), overwrite=True)
    for i in range(lights):
        light = np.clip(1000 + 800 * flat / 20000 + rng.normal(0, 20, (side, side)), 0, 65535).astype(np.uint16)
        fits.PrimaryHDU(light).writeto(os.path.join(folder, "light_%05d.fit" % (i + 1)), overwrite=True)
else:
    folder, out = sys.argv[2], sys.argv[3]
    t = time.perf_counter()
    dark = fits.getdata(os.path.join(folder, "dark.fit")).astype(np.float32)
    flat = fits.getdata(os.path.join(folder, "flat.fit")).astype(np.float32)
    h, w = flat.shape
    for path in sorted(glob.glob(os.path.join(folder, "light_*.fit"))):
        v = fits.getdata(path).astype(np.float32) - dark
        v = np.maximum(v, np.float32(1.17549435e-38))
        m = v[h // 2 - 50 : h // 2 + 50, w // 2 - 50 : w // 2 + 50].mean(dtype=np.float64)
        v = np.where(flat > 0, (m / flat) * v, v).astype(np.float32)
        fits.PrimaryHDU(v).writeto(os.path.join(out, os.path.basename(path)), overwrite=True)
    print(time.perf_counter() - t)
