// Photoshop pictures (PSD, PDD and the large-document PSB): the merged image
// in bitmap, gray, indexed, RGB, CMYK, multichannel, duotone or Lab mode,
// 1, 8, 16 or 32 bits a channel, raw or PackBits. Rows are decoded one at a
// time, so nothing larger than a row is allocated besides the picture.
#include "Codecs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace picture::detail {

namespace {

enum Mode { Bitmap = 0, Gray = 1, Indexed = 2, Rgb = 3, Cmyk = 4, Multichannel = 7, Duotone = 8, Lab = 9 };

// PackBits of one row into exactly out.size() bytes.
void unpackBits(const std::uint8_t* s, std::size_t n, std::vector<std::uint8_t>& out) {
    std::size_t i = 0, o = 0;
    while (i < n && o < out.size()) {
        const int c = static_cast<std::int8_t>(s[i++]);
        if (c >= 0) {
            const std::size_t len = static_cast<std::size_t>(c) + 1;
            if (len > n - i) fail("a Photoshop literal run runs past its row data");
            if (len > out.size() - o) fail("a Photoshop run runs past the end of its row");
            std::memcpy(out.data() + o, s + i, len);
            i += len;
            o += len;
        } else if (c != -128) {
            const std::size_t len = static_cast<std::size_t>(1 - c);
            if (i >= n) fail("a Photoshop run lacks its value");
            if (len > out.size() - o) fail("a Photoshop run runs past the end of its row");
            std::memset(out.data() + o, s[i++], len);
            o += len;
        }
    }
    if (o != out.size()) fail("a Photoshop row is shorter than the picture");
}

struct LabConverter {
    std::array<std::uint8_t, 4096> gamma{}; // linear 0-1 in 4096 steps to sRGB bytes

    LabConverter() {
        for (std::size_t i = 0; i < gamma.size(); ++i) {
            double v = static_cast<double>(i) / (gamma.size() - 1);
            v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
            gamma[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
        }
    }
    static double finv(double t) {
        return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0);
    }
    std::uint8_t encode(double v) const {
        v = std::clamp(v, 0.0, 1.0);
        return gamma[static_cast<std::size_t>(std::lround(v * (gamma.size() - 1)))];
    }
    // Photoshop's Lab is relative to D50; the matrix is XYZ(D50) to linear sRGB.
    void toBgr(int l8, int a8, int b8, uchar* d) const {
        const double L = l8 * 100.0 / 255.0, a = a8 - 128.0, b = b8 - 128.0;
        const double fy = (L + 16.0) / 116.0;
        const double X = 0.9642 * finv(fy + a / 500.0), Y = finv(fy), Z = 0.8249 * finv(fy - b / 200.0);
        d[2] = encode(3.1338561 * X - 1.6168667 * Y - 0.4906146 * Z);
        d[1] = encode(-0.9787684 * X + 1.9161415 * Y + 0.0334540 * Z);
        d[0] = encode(0.0719453 * X - 0.2289914 * Y + 1.4052427 * Z);
    }
};

} // namespace

QImage decodePsd(const QByteArray& data) {
    ByteReader r(reinterpret_cast<const std::uint8_t*>(data.constData()),
                 static_cast<std::size_t>(data.size()));
    if (std::memcmp(r.take(4), "8BPS", 4) != 0) fail("not a Photoshop file");
    const int version = r.u16be();
    if (version != 1 && version != 2) fail("unknown Photoshop file version " + std::to_string(version));
    r.skip(6);
    const int channels = r.u16be();
    const std::uint32_t h = r.u32be(), w = r.u32be();
    const int depth = r.u16be();
    const int mode = r.u16be();
    checkSize(w, h);
    if (channels < 1 || channels > 56) fail("bad Photoshop channel count " + std::to_string(channels));
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        fail("unsupported Photoshop depth of " + std::to_string(depth) + " bits");
    int needed = 0;
    switch (mode) {
    case Bitmap:
        if (depth != 1) fail("a Photoshop bitmap must have 1 bit a pixel");
        needed = 1;
        break;
    case Gray:
    case Multichannel:
    case Duotone:
        needed = 1;
        break;
    case Indexed:
        if (depth != 8) fail("an indexed Photoshop picture must have 8 bits a pixel");
        needed = 1;
        break;
    case Rgb:
    case Lab:
        needed = 3;
        break;
    case Cmyk:
        needed = 4;
        break;
    default:
        fail("unsupported Photoshop colour mode " + std::to_string(mode));
    }
    if (depth == 1 && mode != Bitmap) fail("1-bit Photoshop data outside bitmap mode");
    if (channels < needed) fail("the Photoshop file has too few channels for its colour mode");

    const std::uint32_t colorDataLength = r.u32be();
    const std::uint8_t* colorData = r.take(colorDataLength);
    if (mode == Indexed && colorDataLength < 768) fail("the indexed Photoshop picture has no colour table");
    r.skip(r.u32be());                                           // image resources
    r.skip(version == 1 ? std::uint64_t(r.u32be()) : r.u64be()); // layers and masks
    const int compression = r.u16be();
    if (compression > 1) fail("unsupported Photoshop compression " + std::to_string(compression));

    const std::size_t rowBytes = (static_cast<std::size_t>(w) * depth + 7) / 8;
    // Where each needed row of each channel lies, and how long it is.
    std::vector<std::uint64_t> rowOffset(static_cast<std::size_t>(needed) * h), rowLength(rowOffset.size());
    if (compression == 0) {
        const std::uint64_t plane = std::uint64_t(rowBytes) * h;
        r.at(r.pos(), plane * static_cast<std::uint64_t>(needed));
        for (std::size_t i = 0; i < rowOffset.size(); ++i) {
            rowOffset[i] = r.pos() + i * rowBytes;
            rowLength[i] = rowBytes;
        }
    } else {
        const std::size_t entries = static_cast<std::size_t>(channels) * h;
        const int entryBytes = version == 1 ? 2 : 4;
        const std::uint8_t* table = r.take(std::uint64_t(entries) * static_cast<std::uint64_t>(entryBytes));
        std::uint64_t off = r.pos();
        for (std::size_t i = 0; i < rowOffset.size(); ++i) {
            const std::uint8_t* e = table + i * static_cast<std::size_t>(entryBytes);
            std::uint64_t len = entryBytes == 2 ? std::uint64_t((e[0] << 8) | e[1])
                                                : (std::uint64_t(e[0]) << 24) | (std::uint64_t(e[1]) << 16) |
                                                      (std::uint64_t(e[2]) << 8) | e[3];
            // Two bytes of PackBits give at most 128: a shorter row cannot
            // be read, so it is refused before the picture is allocated.
            if (len / 2 * 128 < rowBytes) fail("a Photoshop row is too short for the picture width");
            rowOffset[i] = off;
            rowLength[i] = len;
            off += len;
        }
        r.at(r.pos(), off - r.pos());
    }

    std::array<QRgb, 256> palette;
    palette.fill(qRgb(0, 0, 0));
    if (mode == Indexed)
        for (int i = 0; i < 256; ++i)
            palette[static_cast<std::size_t>(i)] = qRgb(colorData[i], colorData[256 + i], colorData[512 + i]);
    const LabConverter* lab = nullptr;
    std::unique_ptr<LabConverter> labHolder;
    if (mode == Lab) {
        labHolder = std::make_unique<LabConverter>();
        lab = labHolder.get();
    }

    QImage img = newPicture(w, h);
    std::vector<std::vector<std::uint8_t>> scratch(static_cast<std::size_t>(needed),
                                                   std::vector<std::uint8_t>(rowBytes));
    std::vector<std::vector<std::uint8_t>> samples(static_cast<std::size_t>(needed),
                                                   std::vector<std::uint8_t>(w));
    for (std::uint32_t y = 0; y < h; ++y) {
        for (int c = 0; c < needed; ++c) {
            const std::size_t i = static_cast<std::size_t>(c) * h + y;
            const std::uint8_t* s = r.at(rowOffset[i], rowLength[i]);
            std::vector<std::uint8_t>& row = scratch[static_cast<std::size_t>(c)];
            if (compression == 0)
                std::memcpy(row.data(), s, rowBytes);
            else
                unpackBits(s, static_cast<std::size_t>(rowLength[i]), row);
            std::uint8_t* out = samples[static_cast<std::size_t>(c)].data();
            for (std::uint32_t x = 0; x < w; ++x) {
                if (depth == 1) {
                    out[x] = static_cast<std::uint8_t>((row[x / 8] >> (7 - x % 8)) & 1);
                } else if (depth == 8) {
                    out[x] = row[x];
                } else if (depth == 16) {
                    const unsigned v = (row[2 * x] << 8) | row[2 * x + 1];
                    out[x] = static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
                } else {
                    const std::uint32_t bits = (std::uint32_t(row[4 * x]) << 24) |
                                               (std::uint32_t(row[4 * x + 1]) << 16) |
                                               (std::uint32_t(row[4 * x + 2]) << 8) | row[4 * x + 3];
                    float f = std::bit_cast<float>(bits);
                    if (!(f > 0.0f)) f = 0.0f; // also NaN
                    out[x] = static_cast<std::uint8_t>(std::lround(std::min(f, 1.0f) * 255.0f));
                }
            }
        }
        uchar* d = img.scanLine(static_cast<int>(y));
        const std::uint8_t* s0 = samples[0].data();
        for (std::uint32_t x = 0; x < w; ++x, d += 3) {
            switch (mode) {
            case Bitmap:
                d[0] = d[1] = d[2] = s0[x] ? 0 : 255; // a set bit is black
                break;
            case Indexed: {
                const QRgb c = palette[s0[x]];
                d[0] = static_cast<uchar>(qBlue(c));
                d[1] = static_cast<uchar>(qGreen(c));
                d[2] = static_cast<uchar>(qRed(c));
                break;
            }
            case Rgb:
                d[0] = samples[2][x];
                d[1] = samples[1][x];
                d[2] = s0[x];
                break;
            case Cmyk: {
                // Photoshop stores CMYK inverted: 255 is no ink.
                const int k = samples[3][x];
                d[0] = static_cast<uchar>((samples[2][x] * k + 127) / 255);
                d[1] = static_cast<uchar>((samples[1][x] * k + 127) / 255);
                d[2] = static_cast<uchar>((s0[x] * k + 127) / 255);
                break;
            }
            case Lab:
                lab->toBgr(s0[x], samples[1][x], samples[2][x], d);
                break;
            default:
                d[0] = d[1] = d[2] = s0[x];
                break;
            }
        }
    }
    return img;
}

} // namespace picture::detail
