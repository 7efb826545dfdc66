// Windows bitmaps: 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed, RLE4,
// RLE8 and bit fields on reading; 1, 4, 8 and 24 bits, optionally RLE4/RLE8,
// on writing.
#include "Codecs.h"
#include "ColorReduction.h"

#include <array>
#include <bit>
#include <cstring>

namespace picture::detail {

namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// One colour channel of a bit-field pixel, scaled to 0-255.
struct Channel {
    int shift = 0;
    int bits = 0;
    std::array<std::uint8_t, 256> table{};

    explicit Channel(std::uint32_t mask) {
        if (!mask) return;
        shift = std::countr_zero(mask);
        bits = std::bit_width(mask >> shift);
        // Wider fields keep their top eight bits; narrower ones are scaled up.
        if (bits <= 8) {
            const int maxValue = (1 << bits) - 1;
            for (int v = 0; v <= maxValue; ++v)
                table[static_cast<std::size_t>(v)] =
                    static_cast<std::uint8_t>((v * 255 + maxValue / 2) / maxValue);
        }
    }
    std::uint8_t operator()(std::uint32_t px) const {
        if (!bits) return 0;
        std::uint32_t v = (px >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
        return bits <= 8 ? table[v] : static_cast<std::uint8_t>(v >> (bits - 8));
    }
};

inline void putIndex(uchar* row, int x, int index, const std::array<QRgb, 256>& palette) {
    uchar* p = row + 3 * x;
    const QRgb c = palette[static_cast<std::size_t>(index & 0xFF)];
    p[0] = static_cast<uchar>(qBlue(c));
    p[1] = static_cast<uchar>(qGreen(c));
    p[2] = static_cast<uchar>(qRed(c));
}

// RLE4/RLE8 stream into indices; rows come bottom-up. Pixels the stream skips
// (deltas, early line ends) keep index 0. Encoders run-length the row padding
// too, so pixels past the width are dropped; pixels past the last row, or
// data that ends before the picture does, make the file bad. An end-of-bitmap
// mark before the last row is taken as damage as well: a few bytes would
// otherwise make a huge picture of nothing. With a null `idx` the stream is
// only checked, so a bad one is refused before any picture is allocated.
void decodeRle(ByteReader& r, int bits, int w, int h, std::uint8_t* idx) {
    std::int64_t x = 0, y = 0; // y counts rows from the bottom
    auto put = [&](int v) {
        if (y >= h) fail("the RLE data runs past the end of the picture");
        if (x < w && idx)
            idx[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(v);
        ++x;
    };
    auto endOfBitmap = [&] {
        // The last row counts as reached once anything was put into it.
        if (y < h - 1 || (y == h - 1 && x == 0))
            fail("the RLE data ends at row " + std::to_string(y) + " of " + std::to_string(h));
    };
    while (true) {
        if (r.remaining() < 2) {
            // The end-of-bitmap mark may be missing once the last row is in.
            if (y < h) endOfBitmap();
            return;
        }
        int n = r.u8();
        int v = r.u8();
        if (n > 0) {
            for (int i = 0; i < n; ++i)
                put(bits == 8 ? v : ((i & 1) ? (v & 0x0F) : (v >> 4)));
            continue;
        }
        if (v == 0) { // end of line
            x = 0;
            ++y;
            if (y > h) fail("the RLE data holds more rows than the picture");
        } else if (v == 1) { // end of bitmap
            if (y < h) endOfBitmap();
            return;
        } else if (v == 2) { // delta
            int dx = r.u8(), dy = r.u8();
            x += dx;
            y += dy;
            if (y > h || (y == h && x > 0)) fail("an RLE delta moves past the picture");
        } else { // absolute run of v pixels, padded to a 16-bit boundary
            int bytes = bits == 8 ? v : (v + 1) / 2;
            const std::uint8_t* p = r.take(static_cast<std::uint64_t>(bytes));
            for (int i = 0; i < v; ++i)
                put(bits == 8 ? p[i] : ((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)));
            if (bytes & 1) r.skip(1);
        }
    }
}

} // namespace

QImage decodeBmp(const QByteArray& data) {
    ByteReader r(reinterpret_cast<const std::uint8_t*>(data.constData()),
                 static_cast<std::size_t>(data.size()));
    if (r.u8() != 'B' || r.u8() != 'M') fail("not a BMP file");
    r.skip(8);
    const std::uint32_t pixelOffset = r.u32le();
    const std::uint32_t headerSize = r.u32le();
    std::int64_t width = 0, height = 0;
    int bits = 0;
    std::uint32_t compression = kRgb, colorsUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    bool haveMasks = false;
    int entrySize = 4;
    if (headerSize == 12) { // OS/2 1.x core header
        width = r.u16le();
        height = r.s16le();
        r.u16le();
        bits = r.u16le();
        entrySize = 3;
    } else if (headerSize >= 40 && headerSize <= 124) {
        width = r.s32le();
        height = r.s32le();
        r.u16le();
        bits = r.u16le();
        compression = r.u32le();
        r.skip(12); // image size and resolution
        colorsUsed = r.u32le();
        r.u32le();
        if (headerSize >= 52) {
            for (std::uint32_t& m : masks)
                m = r.u32le();
            haveMasks = true;
        }
        if (headerSize == 64 && compression >= kBitFields) fail("OS/2 bitmap compressions are not supported");
    } else {
        fail("unknown BMP header size " + std::to_string(headerSize));
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    checkSize(width, height);
    const int w = static_cast<int>(width), h = static_cast<int>(height);

    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        fail("unsupported BMP depth of " + std::to_string(bits) + " bits");
    const bool rle = compression == kRle8 || compression == kRle4;
    const bool fields = compression == kBitFields || compression == kAlphaBitFields;
    if (!(compression == kRgb || (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4) ||
          (fields && (bits == 16 || bits == 32))))
        fail("unsupported BMP compression " + std::to_string(compression) + " with " + std::to_string(bits) +
             " bits");
    if (rle && topDown) fail("a top-down BMP cannot be run-length encoded");

    std::uint64_t paletteOffset = 14 + std::uint64_t(headerSize);
    if (fields && !haveMasks) {
        r.seek(paletteOffset);
        for (std::uint32_t& m : masks)
            m = r.u32le();
        paletteOffset += 12;
    }
    std::array<QRgb, 256> palette;
    palette.fill(qRgb(0, 0, 0));
    if (bits <= 8) {
        std::uint32_t n = colorsUsed ? colorsUsed : (1u << bits);
        n = std::min(n, 1u << bits);
        const std::uint8_t* p = r.at(paletteOffset, std::uint64_t(n) * entrySize);
        for (std::uint32_t i = 0; i < n; ++i, p += entrySize)
            palette[i] = qRgb(p[2], p[1], p[0]);
    }
    if (pixelOffset < paletteOffset || pixelOffset >= r.size()) fail("bad pixel data offset");

    const std::uint64_t stride = ((std::uint64_t(w) * bits + 31) / 32) * 4;
    const std::uint8_t* pixels = rle ? nullptr : r.at(pixelOffset, stride * std::uint64_t(h));
    if (rle) {
        r.seek(pixelOffset);
        decodeRle(r, bits, w, h, nullptr);
    }
    QImage img = newPicture(w, h);
    if (rle) {
        r.seek(pixelOffset);
        std::vector<std::uint8_t> idx(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        decodeRle(r, bits, w, h, idx.data());
        for (int y = 0; y < h; ++y) {
            uchar* d = img.scanLine(h - 1 - y);
            const std::uint8_t* s = idx.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            for (int x = 0; x < w; ++x)
                putIndex(d, x, s[x], palette);
        }
        return img;
    }

    if (!fields) {
        if (bits == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else if (bits == 32) {
            masks[0] = 0x00FF0000;
            masks[1] = 0x0000FF00;
            masks[2] = 0x000000FF;
        }
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* s = pixels + stride * std::uint64_t(row);
        const int y = topDown ? row : h - 1 - row;
        uchar* d = img.scanLine(y);
        switch (bits) {
        case 1:
        case 4:
        case 8: {
            const int perByte = 8 / bits, mask = (1 << bits) - 1;
            for (int x = 0; x < w; ++x) {
                int shift = 8 - bits * (x % perByte + 1);
                putIndex(d, x, (s[x / perByte] >> shift) & mask, palette);
            }
            break;
        }
        case 16:
            for (int x = 0; x < w; ++x, d += 3) {
                std::uint32_t px = s[2 * x] | (s[2 * x + 1] << 8);
                d[0] = blue(px);
                d[1] = green(px);
                d[2] = red(px);
            }
            break;
        case 24:
            std::memcpy(d, s, 3 * static_cast<std::size_t>(w));
            break;
        case 32:
            for (int x = 0; x < w; ++x, d += 3) {
                const std::uint8_t* q = s + 4 * x;
                std::uint32_t px =
                    static_cast<std::uint32_t>(q[0]) | (static_cast<std::uint32_t>(q[1]) << 8) |
                    (static_cast<std::uint32_t>(q[2]) << 16) | (static_cast<std::uint32_t>(q[3]) << 24);
                d[0] = blue(px);
                d[1] = green(px);
                d[2] = red(px);
            }
            break;
        }
    }
    return img;
}

namespace {

// RLE8 / RLE4 of one row of indices, ending with the end-of-line mark.
void encodeRleRow(ByteWriter& out, const uchar* row, int w, int bits) {
    auto nibbles = [bits](int v) { return bits == 8 ? v : ((v << 4) | v); };
    int i = 0;
    while (i < w) {
        int run = 1;
        while (i + run < w && run < 255 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            out.u8(static_cast<unsigned>(run));
            out.u8(static_cast<unsigned>(nibbles(row[i])));
            i += run;
            continue;
        }
        // Literal stretch up to the next run of three equal pixels.
        int j = i;
        while (j < w && j - i < 255) {
            if (j + 2 < w && row[j] == row[j + 1] && row[j] == row[j + 2]) break;
            ++j;
        }
        const int n = j - i;
        if (n < 3) {
            for (int k = 0; k < n; ++k) {
                out.u8(1);
                out.u8(static_cast<unsigned>(nibbles(row[i + k])));
            }
        } else {
            out.u8(0);
            out.u8(static_cast<unsigned>(n));
            int bytes = 0;
            if (bits == 8) {
                out.append(row + i, static_cast<std::size_t>(n));
                bytes = n;
            } else {
                for (int k = 0; k < n; k += 2) {
                    int hi = row[i + k], lo = k + 1 < n ? row[i + k + 1] : 0;
                    out.u8(static_cast<unsigned>((hi << 4) | lo));
                    ++bytes;
                }
            }
            if (bytes & 1) out.u8(0);
        }
        i = j;
    }
    out.u8(0);
    out.u8(0);
}

} // namespace

QByteArray encodeBmp(const QImage& reduced, const WriteOptions& options) {
    const int w = reduced.width(), h = reduced.height();
    const int bits = bitsPerPixel(options.pixelFormat);
    const bool indexed = bits <= 8;
    const int colors =
        indexed ? (isGray(options.pixelFormat) ? paletteSize(options.pixelFormat)
                                               : std::max(1, static_cast<int>(reduced.colorCount())))
                : 0;
    const bool rle = options.rle && (bits == 4 || bits == 8);
    const std::uint32_t stride = static_cast<std::uint32_t>(((w * bits + 31) / 32) * 4);

    ByteWriter pixels;
    if (rle) {
        for (int y = h - 1; y >= 0; --y)
            encodeRleRow(pixels, reduced.constScanLine(y), w, bits);
        // The last end-of-line becomes the end-of-bitmap mark.
        pixels.bytes()[pixels.size() - 1] = 1;
    } else {
        std::vector<uchar> row(stride, 0);
        for (int y = h - 1; y >= 0; --y) {
            std::fill(row.begin(), row.end(), 0);
            const uchar* s = reduced.constScanLine(y);
            if (!indexed) {
                std::memcpy(row.data(), s, 3 * static_cast<std::size_t>(w));
            } else {
                const int perByte = 8 / bits;
                for (int x = 0; x < w; ++x)
                    row[static_cast<std::size_t>(x / perByte)] |=
                        static_cast<uchar>(s[x] << (8 - bits * (x % perByte + 1)));
            }
            pixels.append(row.data(), row.size());
        }
    }

    const std::uint32_t offset = 14 + 40 + 4 * static_cast<std::uint32_t>(colors);
    ByteWriter out;
    out.u8('B');
    out.u8('M');
    out.u32le(offset + static_cast<std::uint32_t>(pixels.size()));
    out.u32le(0);
    out.u32le(offset);
    out.u32le(40);
    out.u32le(static_cast<std::uint32_t>(w));
    out.u32le(static_cast<std::uint32_t>(h));
    out.u16le(1);
    out.u16le(static_cast<unsigned>(bits));
    out.u32le(rle ? (bits == 8 ? kRle8 : kRle4) : kRgb);
    out.u32le(static_cast<std::uint32_t>(pixels.size()));
    out.u32le(2835); // 72 dots per inch
    out.u32le(2835);
    out.u32le(static_cast<std::uint32_t>(colors));
    out.u32le(0);
    if (indexed) {
        const std::vector<QRgb> pal = paletteOf(reduced, colors);
        for (QRgb c : pal) {
            out.u8(static_cast<unsigned>(qBlue(c)));
            out.u8(static_cast<unsigned>(qGreen(c)));
            out.u8(static_cast<unsigned>(qRed(c)));
            out.u8(0);
        }
    }
    out.append(pixels.bytes().constData(), static_cast<std::size_t>(pixels.size()));
    return out.bytes();
}

} // namespace picture::detail
