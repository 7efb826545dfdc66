// The readers on layouts no writer here produces: Paint Shop Pro layers, the
// rarer BMP, TGA, PCX and portable-pixmap variants, and hand-built PSD and SGI.
#include "PictureFixtures.h"

#include <gtest/gtest.h>

using namespace picture;
using namespace fixtures;

namespace {

QImage solid(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_BGR888);
    img.fill(QColor(c));
    return img;
}

// Straight "over" of one pixel, as the reader blends a layer.
int over(int src, int dst, int alpha) {
    return (src * alpha + dst * (255 - alpha) + 127) / 255;
}

TEST(PspReader, SingleOpaqueLayerIsThePicture) {
    const QImage src = gradient();
    for (int major : {3, 5, 8})
        for (int compression : {0, 1, 2}) {
            const QByteArray file = psp(kW, kH, {pspLayer(src)}, compression, major);
            EXPECT_EQ(detectFormat(file), Format::Psp);
            EXPECT_TRUE(samePixels(decode(file, Format::Psp), src, 0,
                                   "psp_v" + std::to_string(major) + "_c" + std::to_string(compression)));
        }
}

TEST(PspReader, LayersAreLaidOverWhiteWithOpacityMaskAndOffset) {
    const QImage red = solid(10, 6, qRgb(255, 0, 0));
    PspLayer base = pspLayer(solid(kW, kH, qRgb(0, 0, 200)));
    PspLayer half = pspLayer(red, 5, 4, 128);
    PspLayer masked = pspLayer(solid(4, 4, qRgb(0, 255, 0)), 35, 21); // runs past the right and bottom edges
    masked.mask.assign(16, 0);
    for (int i = 0; i < 16; i += 2)
        masked.mask[static_cast<std::size_t>(i)] = 255; // every other pixel
    PspLayer hidden = pspLayer(solid(kW, kH, qRgb(9, 9, 9)));
    hidden.visible = false;
    PspLayer floating = pspLayer(solid(3, 3, qRgb(250, 250, 0)), -1, -1); // starts off the canvas

    for (int major : {3, 5}) {
        const QByteArray file = psp(kW, kH, {base, half, masked, hidden, floating}, 2, major);
        QImage expected = solid(kW, kH, qRgb(0, 0, 200));
        for (int y = 4; y < 10; ++y)
            for (int x = 5; x < 15; ++x)
                expected.setPixel(x, y, qRgb(over(255, 0, 128), 0, over(0, 200, 128)));
        for (int y = 21; y < kH; ++y)
            for (int x = 35; x < kW; ++x)
                if (((y - 21) * 4 + (x - 35)) % 2 == 0) expected.setPixel(x, y, qRgb(0, 255, 0));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                expected.setPixel(x, y, qRgb(250, 250, 0));
        EXPECT_TRUE(
            samePixels(decode(file, Format::Psp), expected, 0, "psp_layers_v" + std::to_string(major)));
    }
}

// A BMP of 24-bit rows with a given header, for the layouts our writer never makes.
QByteArray bmpWith(const QImage& img, int headerSize, bool topDown, int bits,
                   const std::vector<std::uint32_t>& masks) {
    const int w = img.width(), h = img.height();
    const int stride = ((w * bits + 31) / 32) * 4;
    QByteArray pixels;
    for (int row = 0; row < h; ++row) {
        const int y = topDown ? row : h - 1 - row;
        QByteArray line(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const QRgb c = img.pixel(x, y);
            if (bits == 24) {
                line[3 * x] = static_cast<char>(qBlue(c));
                line[3 * x + 1] = static_cast<char>(qGreen(c));
                line[3 * x + 2] = static_cast<char>(qRed(c));
            } else if (bits == 16) {
                unsigned v = masks.empty()
                                 ? ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3)
                                 : ((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3);
                put16le(line, 2 * x, v);
            } else {
                put32le(line, 4 * x, (std::uint32_t(qRed(c)) << 16) | (qGreen(c) << 8) | qBlue(c));
            }
        }
        pixels += line;
    }
    const bool extraMasks = !masks.empty() && headerSize == 40;
    const int offset = 14 + headerSize + (extraMasks ? 12 : 0);
    QByteArray b(offset, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32le(b, 2, static_cast<std::uint32_t>(offset + pixels.size()));
    put32le(b, 10, static_cast<std::uint32_t>(offset));
    put32le(b, 14, static_cast<std::uint32_t>(headerSize));
    if (headerSize == 12) {
        put16le(b, 18, static_cast<unsigned>(w));
        put16le(b, 20, static_cast<unsigned>(h));
        put16le(b, 22, 1);
        put16le(b, 24, static_cast<unsigned>(bits));
    } else {
        put32le(b, 18, static_cast<std::uint32_t>(w));
        put32le(b, 22, static_cast<std::uint32_t>(topDown ? -h : h));
        put16le(b, 26, 1);
        put16le(b, 28, static_cast<unsigned>(bits));
        put32le(b, 30, masks.empty() ? 0 : 3);
        for (std::size_t i = 0; i < masks.size(); ++i)
            put32le(b, 14 + 40 + 4 * static_cast<int>(i), masks[i]);
    }
    return b + pixels;
}

TEST(BmpReader, RareHeadersAndDepths) {
    const QImage src = blocks(16);
    // 5- and 6-bit channels are widened back to 8 bits by scaling.
    QImage five65 = src;
    for (int y = 0; y < five65.height(); ++y)
        for (int x = 0; x < five65.width(); ++x) {
            QRgb c = src.pixel(x, y);
            auto e5 = [](int v) { return ((v >> 3) * 255 + 15) / 31; };
            auto e6 = [](int v) { return ((v >> 2) * 255 + 31) / 63; };
            five65.setPixel(x, y, qRgb(e5(qRed(c)), e6(qGreen(c)), e5(qBlue(c))));
        }
    QImage five55 = src;
    for (int y = 0; y < five55.height(); ++y)
        for (int x = 0; x < five55.width(); ++x) {
            QRgb c = src.pixel(x, y);
            auto e5 = [](int v) { return ((v >> 3) * 255 + 15) / 31; };
            five55.setPixel(x, y, qRgb(e5(qRed(c)), e5(qGreen(c)), e5(qBlue(c))));
        }
    struct Case {
        const char* name;
        QByteArray file;
        QImage expected;
    } cases[] = {
        {"core_header_24", bmpWith(src, 12, false, 24, {}), src},
        {"top_down_24", bmpWith(src, 40, true, 24, {}), src},
        {"v4_header_24", bmpWith(src, 108, false, 24, {}), src},
        {"default_555", bmpWith(src, 40, false, 16, {}), five55},
        {"bitfields_565", bmpWith(src, 40, false, 16, {0xF800, 0x07E0, 0x001F}), five65},
        {"default_32", bmpWith(src, 40, true, 32, {}), src},
        {"bitfields_32_v5", bmpWith(src, 124, false, 32, {0x00FF0000, 0x0000FF00, 0x000000FF}), src},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(samePixels(decode(c.file, Format::Bmp), c.expected, 0, std::string("bmp_") + c.name));
}

TEST(TgaReader, OriginsDepthsAndMapOffsets) {
    // Eight different pixels, so every flip and every map index shows.
    const QImage src = gradient(4, 2);
    auto tga = [&](int type, int depth, int descriptor, int mapFirst) {
        const bool rightToLeft = descriptor & 0x10, topToBottom = descriptor & 0x20;
        QByteArray b(18, '\0');
        b[2] = static_cast<char>(type);
        if (type == 1) {
            b[1] = 1;
            put16le(b, 3, static_cast<unsigned>(mapFirst));
            put16le(b, 5, 8);
            b[7] = 24;
        }
        put16le(b, 12, 4);
        put16le(b, 14, 2);
        b[16] = static_cast<char>(depth);
        b[17] = static_cast<char>(descriptor);
        if (type == 1)
            for (int i = 0; i < 8; ++i) { // map entry i is pixel (i % 4, i / 4)
                QRgb c = src.pixel(i % 4, i / 4);
                b.append(static_cast<char>(qBlue(c)));
                b.append(static_cast<char>(qGreen(c)));
                b.append(static_cast<char>(qRed(c)));
            }
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col) {
                const int y = topToBottom ? row : 1 - row, x = rightToLeft ? 3 - col : col;
                const QRgb c = src.pixel(x, y);
                if (type == 1) {
                    b.append(static_cast<char>(y * 4 + x + mapFirst));
                } else if (depth == 16) {
                    unsigned v = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
                    b.append(static_cast<char>(v & 0xFF));
                    b.append(static_cast<char>(v >> 8));
                } else {
                    b.append(static_cast<char>(qBlue(c)));
                    b.append(static_cast<char>(qGreen(c)));
                    b.append(static_cast<char>(qRed(c)));
                    if (depth == 32) b.append('\xFF');
                }
            }
        return b;
    };
    QImage src15 = src;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            QRgb c = src.pixel(x, y);
            auto e = [](int v) { return ((v >> 3) << 3) | ((v >> 3) >> 2); };
            src15.setPixel(x, y, qRgb(e(qRed(c)), e(qGreen(c)), e(qBlue(c))));
        }
    struct Case {
        const char* name;
        QByteArray file;
        QImage expected;
    } cases[] = {
        {"bottom_left", tga(2, 24, 0x00, 0), src},  {"top_left", tga(2, 24, 0x20, 0), src},
        {"bottom_right", tga(2, 24, 0x10, 0), src}, {"top_right_32", tga(2, 32, 0x38, 0), src},
        {"rgb555", tga(2, 16, 0x20, 0), src15},     {"map_from_index_3", tga(1, 8, 0x00, 3), src},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(samePixels(decode(c.file, Format::Tga), c.expected, 0, std::string("tga_") + c.name));
}

TEST(PcxReader, GrayWithoutPaletteAndEgaPlanes) {
    // 8-bit, one plane, no palette at the end, a header that says gray
    // (palette info 2): gray levels.
    const QImage gray = grayGradient(6, 2);
    QByteArray g(128, '\0');
    g[68] = 2;
    g[0] = 0x0A;
    g[1] = 5;
    g[2] = 0; // uncompressed
    g[3] = 8;
    put16le(g, 8, 5);
    put16le(g, 10, 1);
    g[65] = 1;
    put16le(g, 66, 6);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            g.append(static_cast<char>(qRed(gray.pixel(x, y))));
    EXPECT_TRUE(samePixels(decode(g, Format::Pcx), gray, 0, "pcx_gray_no_palette"));

    // Version 3 (no palette): four 1-bit planes take the EGA default colours.
    QByteArray e(128, '\0');
    e[0] = 0x0A;
    e[1] = 3;
    e[2] = 1;
    e[3] = 1;
    put16le(e, 8, 7);
    put16le(e, 10, 0);
    e[65] = 4;
    put16le(e, 66, 2);
    // Pixel x takes colour index x: plane p holds bit p of each index.
    for (int p = 0; p < 4; ++p) {
        unsigned bits = 0;
        for (int x = 0; x < 8; ++x)
            if ((x >> p) & 1) bits |= 0x80u >> x;
        e.append(static_cast<char>(bits));
        e.append('\0');
    }
    const QRgb ega[8] = {qRgb(0, 0, 0),   qRgb(0, 0, 170),   qRgb(0, 170, 0),  qRgb(0, 170, 170),
                         qRgb(170, 0, 0), qRgb(170, 0, 170), qRgb(170, 85, 0), qRgb(170, 170, 170)};
    QImage expected(8, 1, QImage::Format_BGR888);
    for (int x = 0; x < 8; ++x)
        expected.setPixel(x, 0, ega[x]);
    EXPECT_TRUE(samePixels(decode(e, Format::Pcx), expected, 0, "pcx_ega_planes"));
}

TEST(PnmReader, CommentsMaxValuesAndPlainBits) {
    struct Case {
        const char* name;
        QByteArray file;
        std::vector<QRgb> pixels; // row by row
        int w;
    } cases[] = {
        {"comments",
         QByteArray("P2\n# made by hand\n3 1 # width height\n# max\n255\n0 128 255\n"),
         {qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(255, 255, 255)},
         3},
        {"maxval_1000",
         QByteArray("P3 2 1 1000 1000 0 500 0 1 999\n"),
         {qRgb(255, 0, 128), qRgb(0, 0, 255)},
         2},
        {"plain_bits_packed",
         QByteArray("P1\n4 2\n0110\n1001"),
         {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0),
          qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)},
         4},
        {"raw_16bit",
         QByteArray("P5 2 1 65535\n\x00\x00\xFF\xFF", 17),
         {qRgb(0, 0, 0), qRgb(255, 255, 255)},
         2},
        {"raw_pbm_row_padding",
         QByteArray("P4 3 2\n\xA0\x40", 9), // rows are padded to whole bytes
         {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0),
          qRgb(255, 255, 255)},
         3},
    };
    for (const Case& c : cases) {
        QImage expected(c.w, static_cast<int>(c.pixels.size()) / c.w, QImage::Format_BGR888);
        for (std::size_t i = 0; i < c.pixels.size(); ++i)
            expected.setPixel(static_cast<int>(i) % c.w, static_cast<int>(i) / c.w, c.pixels[i]);
        EXPECT_TRUE(samePixels(decode(c.file, Format::Pnm), expected, 0, std::string("pnm_") + c.name));
    }
}

TEST(PsdAndSgiReaders, HandBuiltFilesInEveryStorage) {
    const QImage src = gradient();
    for (bool rle : {false, true}) {
        EXPECT_TRUE(samePixels(decode(psd(src, rle), Format::Psd), src, 0, "psd_rle" + std::to_string(rle)));
        EXPECT_TRUE(
            samePixels(decode(psd(src, rle, 16), Format::Psd), src, 0, "psd16_rle" + std::to_string(rle)));
        EXPECT_TRUE(samePixels(decode(sgi(src, rle), Format::Sgi), src, 0, "sgi_rle" + std::to_string(rle)));
    }
}

} // namespace
