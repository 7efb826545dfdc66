// Prints a few results of the numeric, geometry and imaging libraries, so a
// fresh build can be seen to load and run them.
#include "vexg.h"
#include "vexm5.h"
#include "vexu.h"

#include <cstdio>

int main() {
    char ra[VEXU_TEXT_MAX], dec[VEXU_TEXT_MAX];
    _DegToRAStr(83.633, ra);
    _DegToDecStr(-5.391, dec);
    std::printf("vexu: RoundToInt(2.5) = %d, M42 at %s %s, JD(2000-01-01 12h) = %.1f\n", _RoundToInt(2.5), ra,
                dec, _YMDHToJD(2000, 1, 1, 12.0));
    float v[] = {4, 1, 3, 2, 5};
    std::printf("vexu: median of {4,1,3,2,5} = %g\n", _Median(v, 5));
    VexgRect bounds{0, 0, 100, 50}, r{-10, 20, 50, 80};
    VexgRect c = _AdjustRectBounds(&bounds, &r);
    std::printf("vexg: clip {-10,20,50,80} to 100 x 50 = {%d,%d,%d,%d}\n", c.left, c.top, c.right, c.bottom);
    auto img = vexm5::allocateFP(64, 32, true, 7.0f);
    img->rowF(3)[5] = -2.0f;
    float mn, mx;
    vexm5::minMaxFP(*img, &mn, &mx);
    std::printf("vexm5: 64 x 32 image, min %g max %g\n", mn, mx);
    return 0;
}
