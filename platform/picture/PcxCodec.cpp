// ZSoft Paintbrush pictures (PCX) and their multi-page container (DCX).
// Reading takes 1-bit planar (2 to 16 colours), 2-, 4- and 8-bit packed and
// 24/32-bit planar pictures; writing stores 1-bit, 4-plane 16-colour, 8-bit
// with the VGA palette at the end, or 3-plane true colour, always RLE encoded.
#include "Codecs.h"

#include <array>

namespace picture::detail {

namespace {

constexpr std::uint32_t kDcxMagic = 0x3ADE68B1;
constexpr int kDcxPages = 1024;

// The EGA default colours, for old files that leave the header palette empty.
const std::array<QRgb, 16> kEga = {
    qRgb(0, 0, 0),     qRgb(0, 0, 170),    qRgb(0, 170, 0),    qRgb(0, 170, 170),
    qRgb(170, 0, 0),   qRgb(170, 0, 170),  qRgb(170, 85, 0),   qRgb(170, 170, 170),
    qRgb(85, 85, 85),  qRgb(85, 85, 255),  qRgb(85, 255, 85),  qRgb(85, 255, 255),
    qRgb(255, 85, 85), qRgb(255, 85, 255), qRgb(255, 255, 85), qRgb(255, 255, 255)};

QImage decodePcxPage(const std::uint8_t* data, std::size_t size) {
    ByteReader r(data, size);
    const std::uint8_t* hdr = r.take(128);
    if (hdr[0] != 0x0A) fail("not a PCX picture");
    const int version = hdr[1], encoding = hdr[2], bpp = hdr[3];
    auto u16 = [hdr](int at) { return static_cast<int>(hdr[at] | (hdr[at + 1] << 8)); };
    const int xmin = u16(4), ymin = u16(6), xmax = u16(8), ymax = u16(10);
    const int planes = hdr[65], bytesPerLine = u16(66);
    if (encoding > 1) fail("unknown PCX encoding " + std::to_string(encoding));
    if (xmax < xmin || ymax < ymin) fail("bad PCX picture window");
    const int w = xmax - xmin + 1, h = ymax - ymin + 1;
    checkSize(w, h);
    const bool known = (bpp == 1 && planes >= 1 && planes <= 4) || (bpp == 2 && planes == 1) ||
                       (bpp == 4 && planes == 1) || (bpp == 8 && (planes == 1 || planes == 3 || planes == 4));
    if (!known)
        fail("unsupported PCX layout of " + std::to_string(planes) + " planes of " + std::to_string(bpp) +
             " bits");
    if (bytesPerLine < (w * bpp + 7) / 8) fail("the PCX line length is too short for the picture width");

    // Palettes: the 256-colour one sits after the pixels behind a 0x0C mark.
    std::size_t dataEnd = size;
    std::array<QRgb, 256> palette;
    palette.fill(qRgb(0, 0, 0));
    if (bpp == 8 && planes == 1) {
        if (version >= 5 && size >= 128 + 769 && data[size - 769] == 0x0C) {
            const std::uint8_t* p = data + size - 768;
            for (int i = 0; i < 256; ++i)
                palette[static_cast<std::size_t>(i)] = qRgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]);
            dataEnd = size - 769;
        } else if (version >= 5 && hdr[68] != 2) {
            // A 256-colour picture has its palette at the end; without it
            // every colour would be a guess. Only a header that calls the
            // picture gray (palette info 2) makes gray levels a sound reading.
            fail("the PCX picture is damaged: its 256-colour palette is missing");
        } else {
            for (int i = 0; i < 256; ++i)
                palette[static_cast<std::size_t>(i)] = qRgb(i, i, i);
        }
    } else {
        bool empty = true;
        for (int i = 0; i < 16; ++i) {
            palette[static_cast<std::size_t>(i)] = qRgb(hdr[16 + 3 * i], hdr[17 + 3 * i], hdr[18 + 3 * i]);
            if (hdr[16 + 3 * i] | hdr[17 + 3 * i] | hdr[18 + 3 * i]) empty = false;
        }
        if (bpp == 1 && planes == 1 && palette[0] == palette[1]) {
            palette[0] = qRgb(0, 0, 0);
            palette[1] = qRgb(255, 255, 255);
        } else if (empty || version == 3) {
            std::copy(kEga.begin(), kEga.end(), palette.begin());
        }
    }

    const std::size_t lineBytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(planes);
    // A run of two bytes gives at most 63: data too short to fill every
    // line is refused before the picture is allocated.
    const std::uint64_t stored = dataEnd > 128 ? dataEnd - 128 : 0;
    const std::uint64_t most = encoding == 1 ? stored / 2 * 63 + stored % 2 : stored;
    if (std::uint64_t(lineBytes) * static_cast<std::uint64_t>(h) > most)
        fail("the PCX pixel data is too short for a picture of " + std::to_string(w) + " x " +
             std::to_string(h));
    QImage img = newPicture(w, h);
    std::vector<std::uint8_t> line(lineBytes);
    std::size_t pos = 128;
    int pendingCount = 0; // runs may carry over from one line into the next
    std::uint8_t pendingValue = 0;
    for (int y = 0; y < h; ++y) {
        std::size_t filled = 0;
        while (filled < lineBytes) {
            if (pendingCount > 0) {
                std::size_t n =
                    std::min<std::size_t>(static_cast<std::size_t>(pendingCount), lineBytes - filled);
                std::fill_n(line.data() + filled, n, pendingValue);
                filled += n;
                pendingCount -= static_cast<int>(n);
                continue;
            }
            if (pos >= dataEnd) fail("the PCX pixel data ends early");
            std::uint8_t b = data[pos++];
            if (encoding == 1 && (b & 0xC0) == 0xC0) {
                if (pos >= dataEnd) fail("the PCX pixel data ends inside a run");
                pendingCount = b & 0x3F;
                pendingValue = data[pos++];
            } else {
                line[filled++] = b;
            }
        }
        uchar* d = img.scanLine(y);
        auto putIndex = [&](int x, int index) {
            QRgb c = palette[static_cast<std::size_t>(index & 0xFF)];
            d[3 * x] = static_cast<uchar>(qBlue(c));
            d[3 * x + 1] = static_cast<uchar>(qGreen(c));
            d[3 * x + 2] = static_cast<uchar>(qRed(c));
        };
        if (bpp == 8 && planes >= 3) {
            const std::uint8_t* rr = line.data();
            const std::uint8_t* gg = rr + bytesPerLine;
            const std::uint8_t* bb = gg + bytesPerLine;
            for (int x = 0; x < w; ++x) {
                d[3 * x] = bb[x];
                d[3 * x + 1] = gg[x];
                d[3 * x + 2] = rr[x];
            }
        } else if (bpp == 1) {
            for (int x = 0; x < w; ++x) {
                int index = 0;
                for (int p = 0; p < planes; ++p)
                    index |= ((line[static_cast<std::size_t>(p) * bytesPerLine +
                                    static_cast<std::size_t>(x / 8)] >>
                               (7 - x % 8)) &
                              1)
                             << p;
                putIndex(x, index);
            }
        } else {
            const int perByte = 8 / bpp, mask = (1 << bpp) - 1;
            for (int x = 0; x < w; ++x)
                putIndex(x, (line[static_cast<std::size_t>(x / perByte)] >> (8 - bpp * (x % perByte + 1))) &
                                mask);
        }
    }
    return img;
}

// One scan line, all planes together, RLE encoded.
void encodeLine(ByteWriter& out, const std::vector<std::uint8_t>& line) {
    std::size_t i = 0;
    while (i < line.size()) {
        std::uint8_t v = line[i];
        std::size_t run = 1;
        while (i + run < line.size() && run < 63 && line[i + run] == v)
            ++run;
        if (run > 1 || (v & 0xC0) == 0xC0) out.u8(0xC0 | static_cast<unsigned>(run));
        out.u8(v);
        i += run;
    }
}

} // namespace

QImage decodePcx(const QByteArray& data) {
    return decodePcxPage(reinterpret_cast<const std::uint8_t*>(data.constData()),
                         static_cast<std::size_t>(data.size()));
}

QImage decodeDcx(const QByteArray& data) {
    ByteReader r(reinterpret_cast<const std::uint8_t*>(data.constData()),
                 static_cast<std::size_t>(data.size()));
    if (r.u32le() != kDcxMagic) fail("not a DCX file");
    std::vector<std::uint32_t> offsets;
    for (int i = 0; i < kDcxPages && r.has(4); ++i) {
        std::uint32_t off = r.u32le();
        if (!off) break;
        offsets.push_back(off);
    }
    if (offsets.empty()) fail("the DCX file holds no page");
    const std::uint64_t first = offsets[0];
    if (first < 8 || first >= r.size()) fail("bad DCX page offset");
    // The first page ends where the next begins, or at the end of the file.
    std::uint64_t end = r.size();
    if (offsets.size() > 1 && offsets[1] > first && offsets[1] <= r.size()) end = offsets[1];
    return decodePcxPage(r.at(first, end - first), static_cast<std::size_t>(end - first));
}

QByteArray encodePcx(const QImage& reduced, const WriteOptions& options) {
    const int w = reduced.width(), h = reduced.height();
    const TImageFormat fmt = options.pixelFormat;
    int bpp = 8, planes = 3, bytesPerLine = (w + 1) & ~1;
    if (fmt == ifBlackWhite) {
        bpp = 1;
        planes = 1;
        bytesPerLine = ((w + 7) / 8 + 1) & ~1;
    } else if (fmt == ifGray16 || fmt == ifColor16) {
        bpp = 1;
        planes = 4;
        bytesPerLine = ((w + 7) / 8 + 1) & ~1;
    } else if (fmt == ifGray256 || fmt == ifColor256) {
        planes = 1;
    }

    ByteWriter out;
    out.u8(0x0A);
    out.u8(5);
    out.u8(1);
    out.u8(static_cast<unsigned>(bpp));
    out.u16le(0);
    out.u16le(0);
    out.u16le(static_cast<unsigned>(w - 1));
    out.u16le(static_cast<unsigned>(h - 1));
    out.u16le(72);
    out.u16le(72);
    std::vector<QRgb> header = paletteOf(reduced, 16);
    if (fmt == ifTrueColor || bpp == 8) std::fill(header.begin(), header.end(), qRgb(0, 0, 0));
    for (QRgb c : header) {
        out.u8(static_cast<unsigned>(qRed(c)));
        out.u8(static_cast<unsigned>(qGreen(c)));
        out.u8(static_cast<unsigned>(qBlue(c)));
    }
    out.u8(0);
    out.u8(static_cast<unsigned>(planes));
    out.u16le(static_cast<unsigned>(bytesPerLine));
    out.u16le(isGray(fmt) ? 2 : 1);
    out.zeros(58);

    std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(planes));
    for (int y = 0; y < h; ++y) {
        std::fill(line.begin(), line.end(), 0);
        const uchar* s = reduced.constScanLine(y);
        if (planes == 3) {
            for (int x = 0; x < w; ++x) {
                line[static_cast<std::size_t>(x)] = s[3 * x + 2];
                line[static_cast<std::size_t>(bytesPerLine + x)] = s[3 * x + 1];
                line[static_cast<std::size_t>(2 * bytesPerLine + x)] = s[3 * x];
            }
        } else if (bpp == 8) {
            std::copy(s, s + w, line.begin());
        } else {
            for (int x = 0; x < w; ++x)
                for (int p = 0; p < planes; ++p)
                    if ((s[x] >> p) & 1)
                        line[static_cast<std::size_t>(p * bytesPerLine + x / 8)] |=
                            static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        encodeLine(out, line);
    }
    if (bpp == 8 && planes == 1) {
        out.u8(0x0C);
        for (QRgb c : paletteOf(reduced, 256)) {
            out.u8(static_cast<unsigned>(qRed(c)));
            out.u8(static_cast<unsigned>(qGreen(c)));
            out.u8(static_cast<unsigned>(qBlue(c)));
        }
    }
    return out.bytes();
}

QByteArray encodeDcx(const QImage& reduced, const WriteOptions& options) {
    ByteWriter out;
    out.u32le(kDcxMagic);
    out.u32le(4 + 4 * kDcxPages);
    out.zeros(4 * (kDcxPages - 1));
    const QByteArray page = encodePcx(reduced, options);
    out.append(page.constData(), static_cast<std::size_t>(page.size()));
    return out.bytes();
}

} // namespace picture::detail
