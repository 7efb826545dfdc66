// Colour reduction: fixed palettes, a median-cut quantiser and Floyd-Steinberg
// error diffusion, all our own so that results are the same on every machine.
#include "ColorReduction.h"

#include "Codecs.h"
#include "parallel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace picture {

namespace {

inline int luminance(int r, int g, int b) {
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

// The sixteen colours of the standard VGA palette, in its order.
const std::array<QRgb, 16> kVga16 = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

QList<QRgb> grayRamp(int levels) {
    QList<QRgb> p;
    p.reserve(levels);
    for (int i = 0; i < levels; ++i) {
        int v = (i * 255 + (levels - 1) / 2) / (levels - 1);
        p.append(qRgb(v, v, v));
    }
    return p;
}

// 6 x 6 x 6 colour cube (index 36 r + 6 g + b) followed by 40 gray levels
// that fall between the cube's own grays.
QList<QRgb> fixed256() {
    QList<QRgb> p;
    p.reserve(256);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p.append(qRgb(r * 51, g * 51, b * 51));
    for (int k = 1; k <= 40; ++k) {
        int v = (k * 255 + 20) / 41;
        p.append(qRgb(v, v, v));
    }
    return p;
}

} // namespace

namespace detail {

NearestColor::NearestColor(const QList<QRgb>& palette) {
    entries_.reserve(static_cast<std::size_t>(palette.size()));
    for (int i = 0; i < palette.size(); ++i)
        entries_.push_back({qRed(palette[i]), qGreen(palette[i]), qBlue(palette[i]), i});
    // Sorted by green, the channel with the widest spread of typical palettes,
    // so that the search can stop once the green distance alone is too large.
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.g != b.g ? a.g < b.g : a.index < b.index; });
}

int NearestColor::find(int r, int g, int b) const {
    if (entries_.empty()) return 0;
    // First entry whose green is >= g, then walk outwards in both directions.
    std::size_t n = entries_.size();
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (entries_[mid].g < g)
            lo = mid + 1;
        else
            hi = mid;
    }
    int best = 0x7FFFFFFF, bestIndex = 0x7FFFFFFF;
    auto consider = [&](const Entry& e) {
        int dr = e.r - r, dg = e.g - g, db = e.b - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < best || (d == best && e.index < bestIndex)) {
            best = d;
            bestIndex = e.index;
        }
    };
    std::size_t up = lo;
    std::ptrdiff_t down = static_cast<std::ptrdiff_t>(lo) - 1;
    while (up < n || down >= 0) {
        bool moved = false;
        if (up < n) {
            int dg = entries_[up].g - g;
            if (dg * dg <= best) {
                consider(entries_[up]);
                ++up;
                moved = true;
            } else {
                up = n;
            }
        }
        if (down >= 0) {
            int dg = g - entries_[static_cast<std::size_t>(down)].g;
            if (dg * dg <= best) {
                consider(entries_[static_cast<std::size_t>(down)]);
                --down;
                moved = true;
            } else {
                down = -1;
            }
        }
        if (!moved) break;
    }
    return bestIndex;
}

int NearestCache::find(const NearestColor& nearest, int r, int g, int b) {
    // Channels lie in -kDitherSlack .. 255 + kDitherSlack: nine bits each.
    std::uint32_t key = (static_cast<std::uint32_t>(r + kDitherSlack) << 18) |
                        (static_cast<std::uint32_t>(g + kDitherSlack) << 9) |
                        static_cast<std::uint32_t>(b + kDitherSlack);
    std::uint32_t slot = ((key * 2654435761u) >> 20) & (kSlots - 1);
    Slot& s = slots_[slot];
    if (s.key == (key | kValid)) return s.index;
    int index = nearest.find(r, g, b);
    s.key = key | kValid;
    s.index = static_cast<std::uint8_t>(index);
    return index;
}

NearestGrid::NearestGrid(const QList<QRgb>& palette)
    : start_(static_cast<std::size_t>(kCells) * kCells * kCells, 0), count_(start_.size(), 0xFFFF) {
    for (QRgb c : palette) {
        pr_.push_back(qRed(c));
        pg_.push_back(qGreen(c));
        pb_.push_back(qBlue(c));
    }
}

void NearestGrid::fill(int cell) {
    const int lo[3] = {(cell / (kCells * kCells)) * 8 - kDitherSlack,
                       ((cell / kCells) % kCells) * 8 - kDitherSlack, (cell % kCells) * 8 - kDitherSlack};
    // Squared distance from the cell to an entry, nearest and farthest corner.
    auto span = [&](int v, int axis, bool far) {
        const int a = lo[axis], b = lo[axis] + 7;
        if (far) return std::max(std::abs(v - a), std::abs(v - b));
        return v < a ? a - v : v > b ? v - b : 0;
    };
    const std::size_t n = pr_.size();
    int bound = 0x7FFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        const int dr = span(pr_[i], 0, true), dg = span(pg_[i], 1, true), db = span(pb_[i], 2, true);
        bound = std::min(bound, dr * dr + dg * dg + db * db);
    }
    start_[static_cast<std::size_t>(cell)] = static_cast<std::uint32_t>(pool_.size());
    std::uint16_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int dr = span(pr_[i], 0, false), dg = span(pg_[i], 1, false), db = span(pb_[i], 2, false);
        if (dr * dr + dg * dg + db * db <= bound) {
            pool_.push_back(static_cast<std::uint8_t>(i));
            ++count;
        }
    }
    count_[static_cast<std::size_t>(cell)] = count;
}

int NearestGrid::find(int r, int g, int b) {
    const int cell =
        (((r + kDitherSlack) >> 3) * kCells + ((g + kDitherSlack) >> 3)) * kCells + ((b + kDitherSlack) >> 3);
    if (count_[static_cast<std::size_t>(cell)] == 0xFFFF) fill(cell);
    const std::uint8_t* c = pool_.data() + start_[static_cast<std::size_t>(cell)];
    int best = 0x7FFFFFFF, bestIndex = 0;
    for (std::uint16_t k = 0; k < count_[static_cast<std::size_t>(cell)]; ++k) {
        const int i = c[k]; // in increasing index order, so ties keep the lower index
        const int dr = pr_[static_cast<std::size_t>(i)] - r, dg = pg_[static_cast<std::size_t>(i)] - g,
                  db = pb_[static_cast<std::size_t>(i)] - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    return bestIndex;
}

QList<QRgb> distinctColors(const QImage& bgr, int maxColors) {
    // Open addressing over a table four times the palette: at most maxColors + 1
    // colours are ever stored before giving up.
    const std::size_t tableSize = 4 * static_cast<std::size_t>(maxColors + 1);
    std::vector<std::uint32_t> table(tableSize, 0);
    std::vector<std::uint32_t> found;
    found.reserve(static_cast<std::size_t>(maxColors) + 1);
    const int w = bgr.width(), h = bgr.height();
    for (int y = 0; y < h; ++y) {
        const uchar* p = bgr.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            const std::uint32_t key =
                0x1000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
            std::size_t i = (key * 2654435761u) % tableSize;
            while (table[i] && table[i] != key)
                i = (i + 1) % tableSize;
            if (table[i]) continue;
            if (static_cast<int>(found.size()) == maxColors) return {};
            table[i] = key;
            found.push_back(key);
        }
    }
    std::sort(found.begin(), found.end());
    QList<QRgb> palette;
    for (std::uint32_t k : found)
        palette.append(qRgb((k >> 16) & 0xFF, (k >> 8) & 0xFF, k & 0xFF));
    return palette;
}

QList<QRgb> medianCut(const QImage& bgr, int maxColors) {
    // Few enough colours: the palette is exactly the picture's colours.
    QList<QRgb> palette = distinctColors(bgr, maxColors);
    if (!palette.isEmpty()) return palette;

    constexpr int kBins = 32 * 32 * 32;
    struct Bin {
        std::uint32_t count = 0;
        std::uint64_t r = 0, g = 0, b = 0;
    };
    std::vector<Bin> hist(kBins);
    const int w = bgr.width(), h = bgr.height();
    for (int y = 0; y < h; ++y) {
        const uchar* p = bgr.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            int b = p[0], g = p[1], r = p[2];
            Bin& bin = hist[static_cast<std::size_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))];
            ++bin.count;
            bin.r += static_cast<std::uint64_t>(r);
            bin.g += static_cast<std::uint64_t>(g);
            bin.b += static_cast<std::uint64_t>(b);
        }
    }

    struct Box {
        int lo[3], hi[3]; // inclusive bin coordinates, order r, g, b
        std::uint64_t count;
    };
    auto binAt = [&](int r, int g, int b) -> const Bin& {
        return hist[static_cast<std::size_t>((r << 10) | (g << 5) | b)];
    };
    // Shrinks a box to the bins it really holds.
    auto shrink = [&](Box& box) {
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        std::uint64_t count = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const Bin& bin = binAt(r, g, b);
                    if (!bin.count) continue;
                    count += bin.count;
                    int c[3] = {r, g, b};
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], c[k]);
                        hi[k] = std::max(hi[k], c[k]);
                    }
                }
        box.count = count;
        if (count)
            for (int k = 0; k < 3; ++k) {
                box.lo[k] = lo[k];
                box.hi[k] = hi[k];
            }
    };

    std::vector<Box> boxes;
    boxes.push_back({{0, 0, 0}, {31, 31, 31}, 0});
    shrink(boxes[0]);
    while (static_cast<int>(boxes.size()) < maxColors) {
        // Split the most populous box first, then weigh by volume so that large
        // sparse regions of colour space also get their entries.
        bool byVolume = static_cast<int>(boxes.size()) >= maxColors / 2;
        int pick = -1;
        double bestScore = -1.0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& bx = boxes[i];
            if (bx.lo[0] == bx.hi[0] && bx.lo[1] == bx.hi[1] && bx.lo[2] == bx.hi[2]) continue;
            double score = static_cast<double>(bx.count);
            if (byVolume)
                score *= static_cast<double>(bx.hi[0] - bx.lo[0] + 1) * (bx.hi[1] - bx.lo[1] + 1) *
                         (bx.hi[2] - bx.lo[2] + 1);
            if (score > bestScore) {
                bestScore = score;
                pick = static_cast<int>(i);
            }
        }
        if (pick < 0) break; // every box is a single bin
        Box box = boxes[static_cast<std::size_t>(pick)];
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (box.hi[k] - box.lo[k] > box.hi[axis] - box.lo[axis]) axis = k;
        std::array<std::uint64_t, 32> slice{};
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    int c[3] = {r, g, b};
                    slice[static_cast<std::size_t>(c[axis])] += binAt(r, g, b).count;
                }
        std::uint64_t acc = 0;
        int cut = box.lo[axis];
        for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
            acc += slice[static_cast<std::size_t>(v)];
            cut = v;
            if (acc * 2 >= box.count) break;
        }
        Box a = box, b = box;
        a.hi[axis] = cut;
        b.lo[axis] = cut + 1;
        shrink(a);
        shrink(b);
        boxes[static_cast<std::size_t>(pick)] = a;
        boxes.push_back(b);
    }

    for (const Box& box : boxes) {
        std::uint64_t n = 0, r = 0, g = 0, b = 0;
        for (int ri = box.lo[0]; ri <= box.hi[0]; ++ri)
            for (int gi = box.lo[1]; gi <= box.hi[1]; ++gi)
                for (int bi = box.lo[2]; bi <= box.hi[2]; ++bi) {
                    const Bin& bin = binAt(ri, gi, bi);
                    n += bin.count;
                    r += bin.r;
                    g += bin.g;
                    b += bin.b;
                }
        if (!n) continue;
        palette.append(qRgb(static_cast<int>((r + n / 2) / n), static_cast<int>((g + n / 2) / n),
                            static_cast<int>((b + n / 2) / n)));
    }

    // A few Lloyd passes over the occupied cells move each entry to the mean
    // of the colours that map to it; median cut alone leaves boxes lopsided.
    struct Cell {
        int r, g, b;
        std::uint64_t count, sr, sg, sb;
    };
    std::vector<Cell> cells;
    for (const Bin& bin : hist)
        if (bin.count) {
            const std::uint64_t n = bin.count;
            cells.push_back({static_cast<int>((bin.r + n / 2) / n), static_cast<int>((bin.g + n / 2) / n),
                             static_cast<int>((bin.b + n / 2) / n), n, bin.r, bin.g, bin.b});
        }
    for (int pass = 0; pass < 4; ++pass) {
        const NearestColor nearest(palette);
        std::vector<std::uint64_t> n(static_cast<std::size_t>(palette.size()), 0), sr(n), sg(n), sb(n);
        for (const Cell& c : cells) {
            const auto i = static_cast<std::size_t>(nearest.find(c.r, c.g, c.b));
            n[i] += c.count;
            sr[i] += c.sr;
            sg[i] += c.sg;
            sb[i] += c.sb;
        }
        for (std::size_t i = 0; i < n.size(); ++i)
            if (n[i])
                palette[static_cast<qsizetype>(i)] = qRgb(static_cast<int>((sr[i] + n[i] / 2) / n[i]),
                                                          static_cast<int>((sg[i] + n[i] / 2) / n[i]),
                                                          static_cast<int>((sb[i] + n[i] / 2) / n[i]));
    }
    return palette;
}

} // namespace detail

QList<QRgb> fixedPalette(TImageFormat format) {
    switch (format) {
    case ifBlackWhite:
        return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    case ifGray16:
        return grayRamp(16);
    case ifGray256:
        return grayRamp(256);
    case ifColor16:
        return QList<QRgb>(kVga16.begin(), kVga16.end());
    case ifColor256:
        return fixed256();
    case ifTrueColor:
        break;
    }
    return {};
}

int paletteSize(TImageFormat format) {
    switch (format) {
    case ifBlackWhite:
        return 2;
    case ifGray16:
    case ifColor16:
        return 16;
    case ifGray256:
    case ifColor256:
        return 256;
    case ifTrueColor:
        break;
    }
    return 0;
}

int bitsPerPixel(TImageFormat format) {
    switch (format) {
    case ifBlackWhite:
        return 1;
    case ifGray16:
    case ifColor16:
        return 4;
    case ifGray256:
    case ifColor256:
        return 8;
    case ifTrueColor:
        break;
    }
    return 24;
}

bool isGray(TImageFormat format) {
    return format == ifBlackWhite || format == ifGray16 || format == ifGray256;
}

QImage reduce(const QImage& image, TImageFormat format, bool quantize, bool dither) {
    if (image.isNull()) throw Exception("There is no picture to reduce.");
    if (format > ifTrueColor) throw Exception("Unknown pixel format " + std::to_string(int(format)) + ".");
    QImage src =
        image.format() == QImage::Format_BGR888 ? image : image.convertToFormat(QImage::Format_BGR888);
    if (src.isNull()) throw Exception("Not enough memory to convert the picture.");
    if (format == ifTrueColor) {
        QImage copy = src.copy();
        if (copy.isNull()) throw Exception("Not enough memory to copy the picture.");
        return copy;
    }

    const int w = src.width(), h = src.height();
    QImage out(w, h, QImage::Format_Indexed8);
    if (out.isNull()) throw Exception("Not enough memory to reduce the picture.");

    if (isGray(format)) {
        const int levels = paletteSize(format);
        out.setColorTable(fixedPalette(format));
        // Index of the nearest gray level; the levels are evenly spaced.
        auto level = [levels](int v) { return (v * (levels - 1) + 127) / 255; };
        auto value = [levels](int idx) { return (idx * 255 + (levels - 1) / 2) / (levels - 1); };
        if (!dither || levels == 256) {
            // Row pointers from one detach-free base: a non-const scanLine()
            // inside the workers could detach the picture from every thread.
            const uchar* srcBits = src.constBits();
            uchar* outBits = out.bits();
            const qsizetype srcStride = src.bytesPerLine(), outStride = out.bytesPerLine();
            vexm5::parallelRows(h, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const uchar* p = srcBits + y * srcStride;
                    uchar* q = outBits + y * outStride;
                    for (int x = 0; x < w; ++x, p += 3)
                        q[x] = static_cast<uchar>(level(luminance(p[2], p[1], p[0])));
                }
            });
            return out;
        }
        // Errors are kept in sixteenths; two rows with a guard column either side.
        std::vector<int> err(2 * static_cast<std::size_t>(w + 2), 0);
        uchar* outBits = out.bits();
        const qsizetype outStride = out.bytesPerLine();
        for (int y = 0; y < h; ++y) {
            int* cur = err.data() + (y & 1) * (w + 2);
            int* nxt = err.data() + ((y + 1) & 1) * (w + 2);
            std::fill(nxt, nxt + w + 2, 0);
            const uchar* p = src.constScanLine(y);
            uchar* q = outBits + y * outStride;
            for (int x = 0; x < w; ++x, p += 3) {
                int v = luminance(p[2], p[1], p[0]) + ((cur[x + 1] + 8) >> 4);
                v = std::clamp(v, 0, 255);
                int idx = level(v);
                q[x] = static_cast<uchar>(idx);
                int e = v - value(idx);
                cur[x + 2] += e * 7;
                nxt[x] += e * 3;
                nxt[x + 1] += e * 5;
                nxt[x + 2] += e;
            }
        }
        return out;
    }

    const int maxColors = paletteSize(format);
    QList<QRgb> palette = quantize ? detail::medianCut(src, maxColors) : fixedPalette(format);
    if (palette.isEmpty()) palette.append(qRgb(0, 0, 0));
    out.setColorTable(palette);
    const detail::NearestColor nearest(palette);

    if (!dither) {
        const uchar* srcBits = src.constBits();
        uchar* outBits = out.bits();
        const qsizetype srcStride = src.bytesPerLine(), outStride = out.bytesPerLine();
        vexm5::parallelRows(h, [&](int y0, int y1) {
            detail::NearestCache cache;
            for (int y = y0; y < y1; ++y) {
                const uchar* p = srcBits + y * srcStride;
                uchar* q = outBits + y * outStride;
                for (int x = 0; x < w; ++x, p += 3)
                    q[x] = static_cast<uchar>(cache.find(nearest, p[2], p[1], p[0]));
            }
        });
        return out;
    }

    std::vector<int> pr(static_cast<std::size_t>(palette.size())), pg(pr.size()), pb(pr.size());
    for (int i = 0; i < palette.size(); ++i) {
        pr[static_cast<std::size_t>(i)] = qRed(palette[i]);
        pg[static_cast<std::size_t>(i)] = qGreen(palette[i]);
        pb[static_cast<std::size_t>(i)] = qBlue(palette[i]);
    }
    detail::NearestGrid grid(palette);
    const std::size_t rowLen = 3 * static_cast<std::size_t>(w + 2);
    std::vector<int> err(2 * rowLen, 0);
    uchar* outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    for (int y = 0; y < h; ++y) {
        int* cur = err.data() + (y & 1) * rowLen;
        int* nxt = err.data() + ((y + 1) & 1) * rowLen;
        std::fill(nxt, nxt + rowLen, 0);
        const uchar* p = src.constScanLine(y);
        uchar* q = outBits + y * outStride;
        for (int x = 0; x < w; ++x, p += 3) {
            int* c = cur + 3 * (x + 1);
            // The carried error may take a value past 0-255: clamping there
            // would lose it and leave flat colours between palette entries stuck
            // on one of them. The slack only bounds runaway error.
            int r = std::clamp(p[2] + ((c[0] + 8) >> 4), -detail::kDitherSlack, 255 + detail::kDitherSlack);
            int g = std::clamp(p[1] + ((c[1] + 8) >> 4), -detail::kDitherSlack, 255 + detail::kDitherSlack);
            int b = std::clamp(p[0] + ((c[2] + 8) >> 4), -detail::kDitherSlack, 255 + detail::kDitherSlack);
            int idx = grid.find(r, g, b);
            q[x] = static_cast<uchar>(idx);
            const auto i = static_cast<std::size_t>(idx);
            int e[3] = {r - pr[i], g - pg[i], b - pb[i]};
            for (int k = 0; k < 3; ++k) {
                cur[3 * (x + 2) + k] += e[k] * 7;
                nxt[3 * x + k] += e[k] * 3;
                nxt[3 * (x + 1) + k] += e[k] * 5;
                nxt[3 * (x + 2) + k] += e[k];
            }
        }
    }
    return out;
}

} // namespace picture
