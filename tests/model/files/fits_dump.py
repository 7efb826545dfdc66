"""What astropy sees in FITS files, in a plain text form the tests read.

    fits_dump.py dump FILE   the primary header's cards and pixels
    fits_dump.py catalog     every FITS file Debian's python3-astropy ships,
                             with what its primary array holds
"""
import math
import subprocess
import sys
import warnings

import numpy as np
from astropy.io import fits

warnings.simplefilter("ignore")
LIMIT = 20480


def text(v):
    return str(v).replace("\t", " ").replace("\n", " ")


def card_kind(card):
    if card.keyword in ("COMMENT", "HISTORY", ""):
        return "commentary"
    v = card.value
    if isinstance(v, bool):
        return "bool"
    if isinstance(v, (int, np.integer)):
        return "int"
    if isinstance(v, (float, np.floating)):
        return "float"
    if isinstance(v, str):
        return "str"
    return "undef"


def dump(path):
    # uint=False: unsigned 16-bit data as plain scaled integers, so BLANK
    # marks them as NaN like every other integer type.
    with fits.open(path, uint=False) as hdus:
        hdu = hdus[0]
        for card in hdu.header.cards:
            kind = card_kind(card)
            value = card.value
            if kind == "bool":
                value = "T" if value else "F"
            elif kind == "float":
                value = repr(float(value))
            elif kind == "undef":
                value = ""
            print("CARD\t%s\t%s\t%s\t%s" % (card.keyword, kind, text(value), text(card.comment)))
        data = hdu.data
        if data is None:
            print("PIXELS 0")
            return
        flat = np.asarray(data, dtype=np.float64).reshape(-1)
        print("PIXELS %d" % flat.size)
        for v in flat:
            print(repr(float(v)))


def shipped_files():
    out = subprocess.run(["dpkg", "-L", "python3-astropy"], capture_output=True, text=True, check=True).stdout
    return sorted(p for p in out.splitlines() if ".fits" in p.lower() and (p.endswith(".fits") or p.endswith(".fits.gz")))


def catalog():
    for path in shipped_files():
        try:
            with fits.open(path) as hdus:
                header = hdus[0].header
                naxis = int(header.get("NAXIS", 0))
                n1 = int(header.get("NAXIS1", 0))
                n2 = int(header.get("NAXIS2", 0))
                if naxis < 2:
                    print("FILE\t%s\tnot2d\t0\t0\t0\t0" % path)
                    continue
                if not (1 <= n1 <= LIMIT and 1 <= n2 <= LIMIT):
                    print("FILE\t%s\tsize\t%d\t%d\t0\t0" % (path, n1, n2))
                    continue
                # The first NAXIS1 x NAXIS2 values in file order, as single
                # precision floats, summed in double precision.
                plane = np.asarray(hdus[0].data).reshape(-1)[: n1 * n2]
                values = plane.astype(np.float32).astype(np.float64)
                total = float(np.sum(values))
                finite = float(np.sum(values[np.isfinite(values)]))
                print("FILE\t%s\timage\t%d\t%d\t%s\t%s" % (path, n1, n2, repr(total), repr(finite)))
        except OSError:
            print("FILE\t%s\tnotfits\t0\t0\t0\t0" % path)


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif sys.argv[1] == "catalog":
        catalog()
    else:
        sys.exit("unknown mode " + sys.argv[1])
