#include "ContourTrace.h"

#include <cmath>

namespace {

// Where the edge from value a (at t = 0) to b (at t = 1) crosses the level.
inline double cross(double a, double b, double level) {
    const double d = b - a;
    return d == 0.0 ? 0.5 : (level - a) / d;
}

} // namespace

void TraceContour(const float* v, int w, int h, double level, std::vector<ContourSegment>& out) {
    if (!v || w < 2 || h < 2 || !std::isfinite(level)) return;
    for (int y = 0; y + 1 < h; ++y) {
        const float* r0 = v + static_cast<std::size_t>(y) * w;
        const float* r1 = r0 + w;
        for (int x = 0; x + 1 < w; ++x) {
            // Corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
            const double a = r0[x], b = r0[x + 1], c = r1[x + 1], d = r1[x];
            if (!(std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d))) continue;
            const int index = (a > level ? 1 : 0) | (b > level ? 2 : 0) | (c > level ? 4 : 0) | (d > level ? 8 : 0);
            if (index == 0 || index == 15) continue;
            // Crossing points on the four edges: top, right, bottom, left.
            auto top = [&] { return std::pair{x + cross(a, b, level), double(y)}; };
            auto right = [&] { return std::pair{double(x + 1), y + cross(b, c, level)}; };
            auto bottom = [&] { return std::pair{x + cross(d, c, level), double(y + 1)}; };
            auto left = [&] { return std::pair{double(x), y + cross(a, d, level)}; };
            auto seg = [&](std::pair<double, double> p, std::pair<double, double> q) {
                out.push_back({p.first, p.second, q.first, q.second});
            };
            switch (index) {
            case 1: case 14: seg(left(), top()); break;
            case 2: case 13: seg(top(), right()); break;
            case 3: case 12: seg(left(), right()); break;
            case 4: case 11: seg(right(), bottom()); break;
            case 6: case 9: seg(top(), bottom()); break;
            case 7: case 8: seg(left(), bottom()); break;
            case 5: case 10: {
                // A saddle: the centre's mean decides which corners connect.
                const bool centreAbove = (a + b + c + d) * 0.25 > level;
                const bool aAbove = index == 5;
                if (centreAbove == aAbove) {
                    seg(left(), bottom());
                    seg(top(), right());
                } else {
                    seg(left(), top());
                    seg(right(), bottom());
                }
                break;
            }
            default: break;
            }
        }
    }
}

std::vector<double> ContourLevels(double lo, double hi, int count) {
    std::vector<double> levels;
    if (count < 1 || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return levels;
    levels.reserve(static_cast<std::size_t>(count));
    const double step = (hi - lo) / (count + 1);
    for (int i = 1; i <= count; ++i) levels.push_back(lo + step * i);
    return levels;
}
