// The parts of the colour reduction that the tests and benchmarks reach directly.
// The public entry point is picture::reduce() in Picture.h.
#pragma once

#include "Picture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace picture::detail {

// Exact nearest palette entry by squared RGB distance; ties go to the lower
// index, so the answer never depends on the search order.
class NearestColor {
public:
    explicit NearestColor(const QList<QRgb>& palette);
    int find(int r, int g, int b) const;

private:
    struct Entry {
        int r, g, b, index;
    };
    std::vector<Entry> entries_;
};

// How far past 0-255 a channel may go while dithering carries error.
constexpr int kDitherSlack = 128;

// A small direct-mapped cache in front of NearestColor; pictures repeat colours.
// Takes channels in -kDitherSlack .. 255 + kDitherSlack.
class NearestCache {
public:
    int find(const NearestColor& nearest, int r, int g, int b);

private:
    static constexpr std::uint32_t kSlots = 4096;
    static constexpr std::uint32_t kValid = 0x80000000u;
    struct Slot {
        std::uint32_t key = 0;
        std::uint8_t index = 0;
    };
    std::array<Slot, kSlots> slots_{};
};

// The picture's colours in increasing RGB order when there are at most
// maxColors of them; empty otherwise.
QList<QRgb> distinctColors(const QImage& bgr, int maxColors);
// Exact nearest entry through a grid of 8-level cells over the dithering range
// (-kDitherSlack .. 255 + kDitherSlack), each holding the entries that can be
// nearest to some point of it, filled on first use. Built for the serial
// dithering loop, where colours rarely repeat.
class NearestGrid {
public:
    explicit NearestGrid(const QList<QRgb>& palette);
    int find(int r, int g, int b);

private:
    static constexpr int kCells = (256 + 2 * kDitherSlack) / 8; // per axis
    void fill(int cell);
    std::vector<int> pr_, pg_, pb_;
    std::vector<std::uint32_t> start_;
    std::vector<std::uint16_t> count_; // 0xFFFF: not filled yet
    std::vector<std::uint8_t> pool_;
};

// Median-cut palette of at most maxColors entries for a Format_BGR888 picture.
// A picture with no more distinct colours than that gets exactly its colours.
QList<QRgb> medianCut(const QImage& bgr, int maxColors);

} // namespace picture::detail
