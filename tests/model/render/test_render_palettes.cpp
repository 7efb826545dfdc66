// The 23 palettes: the entries the program's documentation lists, the rules
// that tie palettes together, and the linear runs between listed rows.
#include "CCDRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Row {
    int palette;
    int index;
    int red, green, blue;
};

std::string show(const PaletteEntry& e) {
    return "(" + std::to_string(e.red) + ", " + std::to_string(e.green) + ", " + std::to_string(e.blue) + ")";
}

// Rows named one by one, red, green, blue.
const Row kRows[] = {
    {0, 0, 0, 0, 0},
    {0, 200, 200, 200, 200},
    {0, 255, 255, 255, 255},
    // Thermo 1
    {1, 0, 0, 0, 128},
    {1, 31, 0, 0, 247},
    {1, 32, 0, 0, 255},
    {1, 36, 0, 17, 255},
    {1, 64, 0, 128, 255},
    {1, 100, 0, 238, 110},
    {1, 128, 0, 128, 0},
    {1, 160, 128, 128, 0},
    {1, 192, 255, 255, 0},
    {1, 224, 255, 127, 0},
    {1, 249, 255, 25, 0},
    {1, 255, 255, 8, 0},
    // Thermo 2
    {2, 249, 255, 25, 0},
    {2, 250, 255, 0, 0},
    {2, 251, 255, 0, 51},
    {2, 252, 255, 0, 102},
    {2, 253, 255, 0, 153},
    {2, 254, 255, 0, 204},
    {2, 255, 255, 0, 255},
    // Thermo 3
    {3, 0, 0, 0, 128},
    {3, 64, 0, 0, 128},
    {3, 128, 0, 0, 128},
    {3, 192, 0, 0, 128},
    {3, 63, 255, 8, 0},
    {3, 9, 0, 17, 255},
    // Sunshine
    {4, 0, 255, 128, 0},
    {4, 127, 255, 255, 0},
    {4, 128, 255, 255, 0},
    {4, 255, 255, 255, 254},
    // Yellow
    {5, 0, 0, 0, 0},
    {5, 77, 77, 77, 0},
    {5, 255, 255, 255, 0},
    // Red
    {6, 0, 0, 0, 0},
    {6, 120, 173, 0, 0},
    {6, 121, 175, 1, 0},
    {6, 175, 253, 103, 0},
    {6, 176, 255, 105, 0},
    {6, 190, 255, 132, 0},
    {6, 191, 255, 134, 3},
    {6, 255, 255, 255, 254},
    // Rose
    {7, 0, 0, 0, 0},
    {7, 127, 254, 0, 0},
    {7, 128, 255, 0, 0},
    {7, 255, 255, 254, 254},
    // Green and Blue: the Red ramps in other channels
    {8, 175, 103, 253, 0},
    {8, 176, 105, 255, 0},
    {8, 191, 134, 255, 3},
    {8, 255, 255, 255, 254},
    {9, 175, 0, 103, 253},
    {9, 176, 0, 105, 255},
    {9, 191, 3, 134, 255},
    {9, 255, 254, 255, 255},
    // Blackbody
    {10, 0, 0, 0, 0},
    {10, 85, 255, 0, 0},
    {10, 170, 255, 255, 0},
    {10, 255, 255, 255, 255},
    {10, 50, 150, 0, 0},
    {10, 100, 255, 45, 0},
    {10, 200, 255, 255, 90},
    // X Rain
    {11, 0, 0, 0, 0},
    {11, 32, 64, 0, 128},
    {11, 64, 0, 0, 255},
    {11, 96, 0, 255, 0},
    {11, 160, 255, 255, 0},
    {11, 193, 255, 189, 0},
    {11, 255, 255, 3, 0},
    // Flow
    {12, 0, 32, 200, 255},
    {12, 60, 20, 20, 255},
    {12, 61, 20, 20, 255},
    {12, 66, 19, 19, 236},
    {12, 128, 0, 0, 0},
    {12, 129, 0, 0, 0},
    {12, 130, 4, 0, 0},
    {12, 192, 255, 2, 0},
    {12, 223, 255, 126, 0},
    {12, 255, 255, 255, 255},
    // GE Color
    {13, 0, 0, 0, 0},
    {13, 63, 0, 128, 125},
    {13, 64, 1, 126, 127},
    {13, 128, 128, 0, 255},
    {13, 192, 255, 128, 0},
    {13, 255, 255, 255, 255},
    // Gold
    {14, 0, 0, 0, 0},
    {14, 32, 60, 32, 5},
    {14, 64, 112, 64, 11},
    {14, 96, 156, 96, 16},
    {14, 128, 192, 128, 32},
    {14, 160, 220, 160, 63},
    {14, 192, 239, 192, 109},
    {14, 224, 251, 224, 173},
    {14, 255, 255, 255, 255},
    // Hot Iron
    {15, 0, 0, 0, 0},
    {15, 128, 255, 0, 0},
    {15, 191, 255, 126, 0},
    {15, 254, 255, 252, 252},
    {15, 255, 0, 0, 0},
    // NIH
    {16, 0, 0, 0, 0},
    {16, 32, 0, 0, 90},
    {16, 64, 0, 5, 255},
    {16, 96, 0, 175, 170},
    {16, 128, 5, 255, 5},
    {16, 160, 255, 249, 0},
    {16, 192, 255, 81, 0},
    {16, 224, 239, 0, 0},
    {16, 254, 173, 0, 0},
    {16, 255, 0, 0, 0},
    // NIH Fire
    {17, 0, 0, 0, 31},
    {17, 32, 46, 0, 161},
    {17, 64, 141, 0, 214},
    {17, 96, 191, 0, 103},
    {17, 128, 235, 69, 2},
    {17, 160, 255, 139, 0},
    {17, 192, 255, 195, 0},
    {17, 224, 255, 250, 49},
    {17, 255, 255, 255, 254},
    // NIH Ice
    {18, 0, 0, 156, 140},
    {18, 32, 0, 189, 170},
    {18, 64, 45, 174, 231},
    {18, 96, 127, 113, 249},
    {18, 128, 210, 90, 247},
    {18, 160, 250, 93, 213},
    {18, 192, 251, 67, 136},
    {18, 224, 250, 32, 92},
    {18, 255, 230, 0, 27},
    // Rain Ramp
    {19, 0, 0, 0, 0},
    {19, 32, 96, 0, 96},
    {19, 64, 66, 0, 192},
    {19, 96, 18, 96, 72},
    {19, 128, 70, 164, 0},
    {19, 160, 182, 196, 0},
    {19, 192, 255, 144, 42},
    {19, 224, 255, 64, 154},
    {19, 255, 255, 255, 255},
    // Spectrum
    {20, 0, 255, 0, 255},
    {20, 51, 0, 0, 255},
    {20, 102, 0, 255, 255},
    {20, 153, 0, 255, 0},
    {20, 204, 255, 255, 0},
    {20, 255, 255, 0, 0},
    // X Hot
    {21, 0, 0, 0, 0},
    {21, 128, 179, 0, 0},
    {21, 182, 255, 151, 0},
    {21, 192, 255, 179, 0},
    {21, 219, 255, 255, 107},
    {21, 255, 255, 255, 251},
    // Cardiac
    {22, 0, 73, 193, 3},
    {22, 32, 0, 222, 255},
    {22, 64, 0, 74, 255},
    {22, 96, 20, 0, 230},
    {22, 128, 90, 0, 165},
    {22, 160, 222, 0, 57},
    {22, 192, 255, 99, 0},
    {22, 224, 255, 239, 0},
    {22, 255, 73, 193, 3},
};

} // namespace

TEST(RenderPalettes, ListedEntries) {
    const CCDRender r;
    for (const Row& row : kRows) {
        const PaletteEntry& e = r.GetPalette(row.palette)[static_cast<std::size_t>(row.index)];
        const PaletteEntry want{static_cast<std::uint8_t>(row.blue), static_cast<std::uint8_t>(row.green),
                                static_cast<std::uint8_t>(row.red)};
        EXPECT_EQ(e, want) << CCDRender::PaletteNames[static_cast<std::size_t>(row.palette)] << " entry "
                           << row.index << ": " << show(e) << ", expected " << show(want);
    }
}

TEST(RenderPalettes, FormulaPalettesOverEveryEntry) {
    const CCDRender r;
    for (int i = 0; i < 256; ++i) {
        const auto at = [&](int p) { return r.GetPalette(p)[static_cast<std::size_t>(i)]; };
        const std::uint8_t u = static_cast<std::uint8_t>(i);
        EXPECT_EQ(at(0), (PaletteEntry{u, u, u})) << "Gray " << i;
        EXPECT_EQ(at(5), (PaletteEntry{0, u, u})) << "Yellow " << i;
        // Thermo 3 is Thermo 1 taken every fourth entry, four times over.
        EXPECT_EQ(at(3), r.GetPalette(1)[static_cast<std::size_t>(4 * (i % 64))]) << "Thermo 3 " << i;
        if (i < 250) {
            EXPECT_EQ(at(2), at(1)) << "Thermo 2 " << i;
        }
        const int bb[3] = {std::min(255, 3 * i), std::clamp(3 * (i - 85), 0, 255),
                           std::max(0, 3 * (i - 170))};
        EXPECT_EQ(at(10), (PaletteEntry{static_cast<std::uint8_t>(bb[2]), static_cast<std::uint8_t>(bb[1]),
                                        static_cast<std::uint8_t>(bb[0])}))
            << "Blackbody " << i;
    }
}

// The tabled palettes whose listed rows are joined by straight runs: each
// channel between two listed rows lies within one step of the straight line.
TEST(RenderPalettes, TabledPalettesRunLinearlyBetweenListedRows) {
    const CCDRender r;
    for (int p : {10, 11, 12, 13, 15, 20, 21}) {
        std::vector<Row> knots;
        for (const Row& row : kRows)
            if (row.palette == p) knots.push_back(row);
        std::sort(knots.begin(), knots.end(), [](const Row& a, const Row& b) { return a.index < b.index; });
        for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
            const Row& a = knots[k];
            const Row& b = knots[k + 1];
            for (int i = a.index; i <= b.index; ++i) {
                const double t = double(i - a.index) / (b.index - a.index);
                const PaletteEntry& e = r.GetPalette(p)[static_cast<std::size_t>(i)];
                const double lr = a.red + (b.red - a.red) * t;
                const double lg = a.green + (b.green - a.green) * t;
                const double lb = a.blue + (b.blue - a.blue) * t;
                EXPECT_LE(std::fabs(e.red - lr), 1.0) << CCDRender::PaletteNames[p] << " red " << i;
                EXPECT_LE(std::fabs(e.green - lg), 1.0) << CCDRender::PaletteNames[p] << " green " << i;
                EXPECT_LE(std::fabs(e.blue - lb), 1.0) << CCDRender::PaletteNames[p] << " blue " << i;
            }
        }
    }
}

TEST(RenderPalettes, NamesInIndexOrder) {
    const std::pair<int, const char*> names[] = {
        {0, "Gray"},      {1, "Thermo 1"},  {3, "Thermo 3"}, {6, "Red"},        {10, "Blackbody"},
        {13, "GE Color"}, {15, "Hot Iron"}, {18, "NIH Ice"}, {19, "Rain Ramp"}, {22, "Cardiac"},
    };
    EXPECT_EQ(CCDRender::PaletteNames.size(), 23u);
    for (const auto& [i, name] : names)
        EXPECT_STREQ(CCDRender::PaletteNames[static_cast<std::size_t>(i)], name);
}

TEST(RenderPalettes, OutOfRangeIndexIsClamped) {
    const CCDRender r;
    EXPECT_EQ(&r.GetPalette(23), &r.GetPalette(22));
    EXPECT_EQ(&r.GetPalette(255), &r.GetPalette(22));
    EXPECT_EQ(&r.GetPalette(-4), &r.GetPalette(0));
}
