#include "vexg.h"

#include "vexu.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Conversion toward zero with a defined result for NaN (0) and out-of-range values.
inline int truncateSat(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0) return std::numeric_limits<int>::max();
    if (x <= -2147483649.0) return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

// b - a without signed overflow, limited to the int range.
inline int spanSat(int a, int b) {
    const long long d = static_cast<long long>(b) - a;
    return static_cast<int>(
        std::clamp<long long>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

extern "C" {

int _imstat_x_for_y_between_2_points(int x1, float y1, int x2, float y2, float y, float* x) {
    if (std::fabs(y2 - y1) < 1e-8) return -1;
    const float fx1 = static_cast<float>(x1), fx2 = static_cast<float>(x2);
    const float r = fx1 + (fx2 - fx1) * (y - y1) / (y2 - y1);
    if (x) *x = r;
    return 0;
}

float _get_fullwidth_on_y_linear(float* a, int n, int i0, float level) {
    // The walks below read a[i0] and its neighbours; an index outside the
    // profile has no peak to measure.
    if (!a || n < 1 || i0 < 0 || i0 >= n) return -1.0f;

    int i = i0;
    while (i > 0 && a[i] > level)
        --i;
    // The left crossing interpolates towards a[i + 1]; at the right end there is
    // none, and the right walk below would fail there anyway.
    if (i == 0 || i + 1 >= n) return -1.0f;
    float xl = 0.0f;
    if (_imstat_x_for_y_between_2_points(i, a[i], i + 1, a[i + 1], level, &xl) != 0 || i > xl) return -1.0f;

    int j = i0;
    while (j < n - 1 && a[j] > level)
        ++j;
    if (j == n - 1) return -1.0f;
    float xr = 0.0f;
    if (_imstat_x_for_y_between_2_points(j - 1, a[j - 1], j, a[j], level, &xr) != 0) return -1.0f;
    if (j > xr) return xr - xl;
    return -1.0f;
}

VexgRect _AdjustRectBounds(const VexgRect* bounds, const VexgRect* rect) {
    VexgRect r = *rect;
    if (bounds->left > r.left) r.left = bounds->left;
    if (bounds->top > r.top) r.top = bounds->top;
    if (bounds->right < r.right) r.right = bounds->right;
    if (bounds->bottom < r.bottom) r.bottom = bounds->bottom;
    return r;
}

VexgRect _PointsToRect(VexgPoint p1, VexgPoint p2) {
    VexgRect r;
    r.left = truncateSat(std::min(p1.x, p2.x));
    r.top = truncateSat(std::min(p1.y, p2.y));
    r.right = truncateSat(std::max(p1.x, p2.x));
    r.bottom = truncateSat(std::max(p1.y, p2.y));
    return r;
}

VexgQuad _PointsToQuad(VexgPoint p1, VexgPoint p2) {
    const double x0 = static_cast<float>(std::min(p1.x, p2.x));
    const double y0 = static_cast<float>(std::min(p1.y, p2.y));
    const double x1 = static_cast<float>(std::max(p1.x, p2.x));
    const double y1 = static_cast<float>(std::max(p1.y, p2.y));
    VexgQuad q;
    q.p[0] = {x0, y0};
    q.p[1] = {x1, y0};
    q.p[2] = {x1, y1};
    q.p[3] = {x0, y1};
    return q;
}

vexm5::ROI* _RectToROI(VexgRect rect) {
    auto* roi = new (std::nothrow) vexm5::ROI;
    if (!roi) return nullptr;
    roi->coi = 0;
    roi->xOffset = rect.left;
    roi->yOffset = rect.top;
    roi->width = spanSat(rect.left, rect.right);
    roi->height = spanSat(rect.top, rect.bottom);
    return roi;
}

void _FreeROI(vexm5::ROI* roi) {
    delete roi;
}

VexgRect _BoundingRect(VexgRect rect, double angle, int* dx, int* dy) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double corners[4][2] = {{static_cast<double>(rect.left), static_cast<double>(rect.top)},
                                  {static_cast<double>(rect.right), static_cast<double>(rect.top)},
                                  {static_cast<double>(rect.right), static_cast<double>(rect.bottom)},
                                  {static_cast<double>(rect.left), static_cast<double>(rect.bottom)}};
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double x = corners[k][0], y = corners[k][1];
        const double xr = x * c + y * s;
        const double yr = y * c - x * s;
        if (k == 0) {
            minX = maxX = xr;
            minY = maxY = yr;
        } else {
            minX = std::min(minX, xr);
            maxX = std::max(maxX, xr);
            minY = std::min(minY, yr);
            maxY = std::max(maxY, yr);
        }
    }
    if (dx) *dx = truncateSat(rect.left - minX);
    if (dy) *dy = truncateSat(rect.top - minY);
    VexgRect r;
    r.left = 0;
    r.top = 0;
    r.right = _RoundToInt(maxX - minX);
    r.bottom = _RoundToInt(maxY - minY);
    return r;
}

void _TransformRect(VexgRect rect, RectTransform_t* t) {
    if (!t) return;
    const double c = std::cos(t->angle), s = std::sin(t->angle);
    const double corners[4][2] = {{static_cast<double>(rect.left), static_cast<double>(rect.top)},
                                  {static_cast<double>(rect.right), static_cast<double>(rect.top)},
                                  {static_cast<double>(rect.right), static_cast<double>(rect.bottom)},
                                  {static_cast<double>(rect.left), static_cast<double>(rect.bottom)}};
    for (int k = 0; k < 4; ++k) {
        const double xs = corners[k][0] * t->scale;
        const double ys = corners[k][1] * t->scale;
        const double xr = t->centerX + (xs - t->centerX) * c - (ys - t->centerY) * s;
        const double yr = t->centerY + (xs - t->centerX) * s + (ys - t->centerY) * c;
        t->quad.p[k].x = xr + t->shiftX;
        t->quad.p[k].y = yr + t->shiftY;
    }
}

} // extern "C"
