// Gray engine: bad-pixel repair.
#include "VexiImage.h"

#include "CCDFile.h"
#include "Exception.h"
#include "vexu.h"

#include <algorithm>
#include <random>

namespace {

// One generator for the program's run, so repeated repairs do not repeat
// the same noise.
std::minstd_rand& noiseGenerator() {
    static std::minstd_rand gen(20240611u);
    return gen;
}

// Median of the given neighbours plus a whole-number noise in 0..k-1, k the
// rounded sample deviation; false when no neighbour lies inside the image.
bool repairedValue(const CCDData& data, const int (*at)[2], int n, float* out) {
    float values[9];
    int count = 0;
    const int w = data.Width(), h = data.Height();
    for (int i = 0; i < n; ++i) {
        const int x = at[i][0], y = at[i][1];
        if (x >= 0 && y >= 0 && x < w && y < h) values[count++] = data.GetPixel(x, y);
    }
    if (count == 0) return false;
    double mean = 0, median = 0, sd = 0;
    float mn = 0, mx = 0;
    _Statistics(values, count, &mean, &median, &sd, &mn, &mx);
    const int k = _RoundToInt(sd);
    int noise = 0;
    if (k > 0) noise = std::uniform_int_distribution<int>(0, k - 1)(noiseGenerator());
    *out = static_cast<float>(median + noise);
    return true;
}

} // namespace

void VexiImage::RepairPixels(CCDFile* doc, std::uint8_t type, int x, int y, int begin, int end) {
    if (!doc || !doc->data || !doc->data->image) throw Exception("The document holds no image.");
    CCDData& data = *doc->data;
    const int w = data.Width(), h = data.Height();
    float v = 0.0f;
    switch (type) {
    case 0: { // column x, rows begin..end-1, from the columns either side
        if (x < 0 || x >= w) return;
        const int b = std::max(begin, 0), e = std::min(end, h);
        for (int r = b; r < e; ++r) {
            const int at[6][2] = {{x - 1, r - 1}, {x - 1, r}, {x - 1, r + 1}, {x + 1, r - 1}, {x + 1, r}, {x + 1, r + 1}};
            if (repairedValue(data, at, 6, &v)) data.SetPixel(x, r, v);
        }
        break;
    }
    case 2: { // row y, columns begin..end-1, from the rows above and below
        if (y < 0 || y >= h) return;
        const int b = std::max(begin, 0), e = std::min(end, w);
        for (int c = b; c < e; ++c) {
            const int at[6][2] = {{c - 1, y - 1}, {c, y - 1}, {c + 1, y - 1}, {c - 1, y + 1}, {c, y + 1}, {c + 1, y + 1}};
            if (repairedValue(data, at, 6, &v)) data.SetPixel(c, y, v);
        }
        break;
    }
    case 1: { // point: the median of its 3 x 3 block, itself included, no noise
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        float values[9];
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < w && py < h) values[count++] = data.GetPixel(px, py);
            }
        data.SetPixel(x, y, _Median(values, count));
        break;
    }
    default: break;
    }
}
