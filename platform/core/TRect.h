// An image rectangle: left, top, right, bottom, with right and bottom
// exclusive (the whole image is {0, 0, width, height}).
#pragma once

struct TRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const TRect&) const = default;
};
