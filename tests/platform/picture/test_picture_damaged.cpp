// Tiny or damaged files that describe huge pictures: each format either
// refuses them with a reason or makes only the picture its data can fill,
// and a layer far larger than its canvas costs no more than the canvas.
#include "PictureFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace picture;
using namespace fixtures;
using ::testing::HasSubstr;

namespace {

std::string refusal(const QByteArray& bytes, Format f) {
    try {
        const QImage img = decode(bytes, f);
        return "decoded as " + std::to_string(img.width()) + " x " + std::to_string(img.height());
    } catch (const Exception& e) {
        return e.Message();
    }
}

// The offset of a JPEG frame header (baseline or progressive).
qsizetype frameHeader(const QByteArray& jpg) {
    for (qsizetype i = 0; i + 9 < jpg.size(); ++i)
        if (quint8(jpg[i]) == 0xFF && (quint8(jpg[i + 1]) == 0xC0 || quint8(jpg[i + 1]) == 0xC2)) return i;
    return -1;
}

// A 4-bit RLE bitmap header of w x h with a 16-entry palette, then `rle`.
QByteArray rle4Bitmap(std::uint32_t w, std::uint32_t h, const QByteArray& rle) {
    QByteArray b(14 + 40 + 64, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32le(b, 10, static_cast<std::uint32_t>(b.size()));
    put32le(b, 14, 40);
    put32le(b, 18, w);
    put32le(b, 22, h);
    put16le(b, 26, 1);
    put16le(b, 28, 4);
    put32le(b, 30, 2); // RLE4
    put32le(b, 46, 16);
    for (int i = 0; i < 16; ++i)
        b[54 + 4 * i] = b[54 + 4 * i + 1] = b[54 + 4 * i + 2] = static_cast<char>(i * 17);
    return b + rle;
}

} // namespace

TEST(DamagedJpeg, AFewBytesForAHugePictureAreRefusedBeforeAllocating) {
    QByteArray jpg = encode(gradient(), Format::Jpeg);
    const qsizetype sof = frameHeader(jpg);
    ASSERT_GT(sof, 0);
    put16be(jpg, static_cast<int>(sof + 5), 16129);
    put16be(jpg, static_cast<int>(sof + 7), 15616);
    EXPECT_THAT(refusal(jpg, Format::Jpeg), HasSubstr("too small for a picture of 15616 x 16129"));
}

TEST(DamagedJpeg, CompressedDataCutShortIsRefused) {
    const QByteArray jpg = encode(gradient(120, 90), Format::Jpeg);
    const qsizetype sos = jpg.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(sos, 0);
    // Half the entropy-coded data, then the end marker: libjpeg would fill
    // the rest of the picture with gray.
    const qsizetype cut = sos + (jpg.size() - sos) / 2;
    const QByteArray damaged = jpg.left(cut) + QByteArray("\xFF\xD9", 2);
    EXPECT_THAT(refusal(damaged, Format::Jpeg), HasSubstr("Corrupt JPEG data"));
    // The whole file still reads.
    EXPECT_EQ(decode(jpg, Format::Jpeg).size(), QSize(120, 90));
}

TEST(DamagedBmp, RunLengthDataMustReachTheLastRow) {
    // 126 bytes that would make a 9935 x 20225 picture: one run, then the
    // end-of-bitmap mark.
    EXPECT_THAT(refusal(rle4Bitmap(9935, 20225, QByteArray("\x04\x12\x00\x01", 4)), Format::Bmp),
                HasSubstr("the RLE data ends at row 0 of 20225"));
    // Every row given, the end mark after the last one or inside it: read.
    const QByteArray rows("\x04\x12\x00\x00\x04\x34\x00\x00\x04\x56", 10);
    for (const QByteArray& tail : {QByteArray("\x00\x00\x00\x01", 4), QByteArray("\x00\x01", 2), QByteArray()}) {
        const QImage img = decode(rle4Bitmap(4, 3, rows + tail), Format::Bmp);
        ASSERT_EQ(img.size(), QSize(4, 3));
        EXPECT_EQ(img.pixel(0, 2), qRgb(17, 17, 17)); // bottom row, index 1
        EXPECT_EQ(img.pixel(1, 0), qRgb(102, 102, 102)); // top row, index 6
    }
    // Rows skipped by deltas count as given (the format's background).
    const QImage skipped = decode(rle4Bitmap(4, 3, QByteArray("\x00\x02\x00\x02\x04\x11\x00\x01", 8)), Format::Bmp);
    EXPECT_EQ(skipped.pixel(0, 2), qRgb(0, 0, 0));
    EXPECT_EQ(skipped.pixel(1, 0), qRgb(17, 17, 17));
}

TEST(DamagedPsp, LayersLargerThanTheCanvasCostOnlyTheCanvas) {
    // Twenty layers of 20480 x 20480 pixels that the file declares but does
    // not hold, over a small canvas: only the canvas is drawn.
    QImage big(1, 1, QImage::Format_BGR888);
    big.fill(qRgb(10, 20, 30));
    std::vector<PspLayer> layers(20, pspLayer(big, -8000, -8000));
    QByteArray file = psp(64, 48, layers, 0);
    // Stretch each layer's rectangle to 20480 x 20480 and drop its channels.
    const QByteArray layerInfo = QByteArray("Layer", 5);
    for (qsizetype at = file.indexOf(layerInfo); at >= 0; at = file.indexOf(layerInfo, at + 1)) {
        const int rect = static_cast<int>(at + 5 + 1 + 16);
        put32le(file, rect + 8, static_cast<std::uint32_t>(-8000 + 20480));
        put32le(file, rect + 12, static_cast<std::uint32_t>(-8000 + 20480));
        const int infoStart = static_cast<int>(at - 6);
        put16le(file, infoStart + 126 + 6, 0); // no channels
    }
    const QImage img = decode(file, Format::Psp);
    ASSERT_EQ(img.size(), QSize(64, 48));
}

TEST(DamagedPsp, ALayerPartlyOffTheCanvasDrawsItsVisiblePart) {
    const QImage layer = gradient(30, 20);
    const QImage img = decode(psp(25, 15, {pspLayer(layer, -10, -5)}, 1), Format::Psp);
    ASSERT_EQ(img.size(), QSize(25, 15));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(img.pixel(x, y), layer.pixel(x + 10, y + 5)) << x << "," << y;
    // Right of the layer the white canvas stays.
    EXPECT_EQ(img.pixel(22, 3), qRgb(255, 255, 255));
}

TEST(DamagedTiff, AFaxPageTooSmallForItsRowsIsRefused) {
    WriteOptions o;
    o.pixelFormat = ifBlackWhite;
    o.tiffCompression = tcGroup4;
    QByteArray tif = encode(bilevel(), Format::Tiff, o);
    ASSERT_EQ(decode(tif, Format::Tiff).size(), QSize(kW, kH));
    // The image length tag of the first directory, made 11777 rows.
    ASSERT_TRUE(tif.startsWith("II"));
    const auto u16 = [&](int at) { return quint8(tif[at]) | (quint8(tif[at + 1]) << 8); };
    const int ifd = u16(4) | (u16(6) << 16);
    bool patched = false;
    for (int i = 0, n = u16(ifd); i < n; ++i) {
        const int entry = ifd + 2 + 12 * i;
        if (u16(entry) != 257) continue;
        if (u16(entry + 2) == 3)
            put16le(tif, entry + 8, 11777);
        else
            put32le(tif, entry + 8, 11777);
        patched = true;
    }
    ASSERT_TRUE(patched);
    EXPECT_THAT(refusal(tif, Format::Tiff), HasSubstr("too small for a TIFF picture of 37 x 11777"));
}

namespace {

// A palette TIFF whose colour-map tag is renamed to one libtiff ignores here
// (HalftoneHints, the next number, keeps the directory sorted).
QByteArray tiffWithoutColormap() {
    WriteOptions o;
    o.pixelFormat = ifColor256;
    QByteArray tif = encode(blocks(), Format::Tiff, o);
    const auto u16 = [&](int at) { return quint8(tif[at]) | (quint8(tif[at + 1]) << 8); };
    if (!tif.startsWith("II")) return {};
    const int ifd = u16(4) | (u16(6) << 16);
    for (int i = 0, n = u16(ifd); i < n; ++i)
        if (u16(ifd + 2 + 12 * i) == 320) {
            put16le(tif, ifd + 2 + 12 * i, 321);
            return tif;
        }
    return {};
}

QByteArray withoutLast(QByteArray b, int n) {
    b.chop(n);
    return b;
}

struct LostPalette {
    const char* name;
    Format format;
    std::function<QByteArray()> bytes;
    const char* reason;
};

} // namespace

class DamagedPalette : public ::testing::TestWithParam<LostPalette> {};

// A 256-colour picture that lost its palette is refused as damaged, never
// shown in made-up colours; the same file whole opens.
TEST_P(DamagedPalette, IsRefusedAsDamaged) {
    const LostPalette& c = GetParam();
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_THAT(refusal(bytes, c.format), HasSubstr(c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DamagedPalette,
    ::testing::Values(
        LostPalette{"pcx_256",
                    Format::Pcx,
                    [] {
                        WriteOptions o;
                        o.pixelFormat = ifColor256;
                        const QByteArray whole = encode(blocks(), Format::Pcx, o);
                        EXPECT_EQ(decode(whole, Format::Pcx).size(), QSize(kW, kH));
                        return withoutLast(whole, 769);
                    },
                    "the PCX picture is damaged: its 256-colour palette is missing"},
        LostPalette{"pcx_256_palette_cut_short",
                    Format::Pcx,
                    [] {
                        WriteOptions o;
                        o.pixelFormat = ifColor256;
                        return withoutLast(encode(blocks(), Format::Pcx, o), 100);
                    },
                    "its 256-colour palette is missing"},
        LostPalette{"dcx_256",
                    Format::Dcx,
                    [] {
                        WriteOptions o;
                        o.pixelFormat = ifColor256;
                        const QByteArray whole = encode(blocks(), Format::Dcx, o);
                        EXPECT_EQ(decode(whole, Format::Dcx).size(), QSize(kW, kH));
                        return withoutLast(whole, 769);
                    },
                    "its 256-colour palette is missing"},
        LostPalette{"tiff_256", Format::Tiff, tiffWithoutColormap,
                    "the TIFF picture is damaged: its palette is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

QImage uniform(int w, int h) {
    QImage img(w, h, QImage::Format_BGR888);
    img.fill(qRgb(90, 140, 200));
    return img;
}

// A Paint Shop Pro file of one small layer whose canvas is made w x h.
QByteArray pspCanvas(int compression, std::uint32_t w, std::uint32_t h) {
    QByteArray b = psp(kW, kH, {pspLayer(gradient())}, compression);
    constexpr int attr = 36 + 10 + 4; // past the file header, the block header and the chunk size
    put32le(b, attr, w);
    put32le(b, attr + 4, h);
    return b;
}

struct SizeClaim {
    const char* name;
    Format format;
    std::function<QByteArray()> bytes;
    const char* reason; // empty: the file is honest and opens at `size`
    QSize size;
};

} // namespace

class PictureSizeClaim : public ::testing::TestWithParam<SizeClaim> {};

// A picture larger than its file's data could fill, even at the format's
// strongest compression, is refused as damaged before it is allocated (the
// reason names the check made before allocating); an honest file that
// compresses as hard as the format allows still opens.
TEST_P(PictureSizeClaim, IsRefusedUnlessTheFileCouldHoldIt) {
    const SizeClaim& c = GetParam();
    const QByteArray bytes = c.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    if (*c.reason) {
        EXPECT_THAT(refusal(bytes, c.format), HasSubstr(c.reason)) << bytes.size() << " bytes";
    } else {
        QImage img;
        ASSERT_NO_THROW(img = decode(bytes, c.format)) << refusal(bytes, c.format);
        EXPECT_EQ(img.size(), c.size);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PictureSizeClaim,
    ::testing::Values(
        SizeClaim{"psp_lz77_16403x9999",
                  Format::Psp,
                  [] { return pspCanvas(2, 16403, 9999); },
                  "too few for a canvas of 16403 x 9999",
                  {}},
        SizeClaim{"psp_rle_17668x3328",
                  Format::Psp,
                  [] { return pspCanvas(1, 17668, 3328); },
                  "too few for a canvas of 17668 x 3328",
                  {}},
        SizeClaim{"psp_raw_300x200", Format::Psp, [] { return pspCanvas(0, 300, 200); },
                  "too few for a canvas of 300 x 200", {}},
        SizeClaim{"psp_lz77_uniform_2048",
                  Format::Psp,
                  [] { return psp(2048, 2048, {pspLayer(uniform(2048, 2048))}, 2); },
                  "",
                  {2048, 2048}},
        SizeClaim{"psp_rle_uniform_1024",
                  Format::Psp,
                  [] { return psp(1024, 1024, {pspLayer(uniform(1024, 1024))}, 1); },
                  "",
                  {1024, 1024}},
        // A canvas a little larger than its only layer, stored raw: the file
        // could hold a channel of the canvas, so it opens.
        SizeClaim{"psp_raw_layer_smaller_than_canvas",
                  Format::Psp,
                  [] { return psp(kW + 3, kH + 2, {pspLayer(gradient())}, 0); },
                  "",
                  {kW + 3, kH + 2}},
        SizeClaim{"sgi_rle_20000_wide",
                  Format::Sgi,
                  [] {
                      QByteArray b = sgi(gradient(), true);
                      put16be(b, 6, 20000);
                      return b;
                  },
                  "an SGI row is too short for the picture width",
                  {}},
        SizeClaim{"sgi_rle_uniform_4000", Format::Sgi, [] { return sgi(uniform(4000, 3), true); }, "",
                  {4000, 3}},
        SizeClaim{"psd_packbits_20000_wide",
                  Format::Psd,
                  [] {
                      QByteArray b = psd(gradient(), true);
                      put32be(b, 18, 20000);
                      return b;
                  },
                  "a Photoshop row is too short for the picture width",
                  {}},
        SizeClaim{"psd_packbits_uniform_4000", Format::Psd, [] { return psd(uniform(4000, 3), true); }, "",
                  {4000, 3}},
        SizeClaim{"pcx_20000_rows",
                  Format::Pcx,
                  [] {
                      QByteArray b = encode(gradient(), Format::Pcx);
                      put16le(b, 10, 19999); // ymax
                      return b;
                  },
                  "the PCX pixel data is too short for a picture of 37 x 20000",
                  {}},
        SizeClaim{"pcx_uniform_4000", Format::Pcx, [] { return encode(uniform(4000, 3), Format::Pcx); }, "",
                  {4000, 3}}),
    [](const ::testing::TestParamInfo<SizeClaim>& info) { return std::string(info.param.name); });
