// Cross-checks with tools no one here wrote: what we write, ImageMagick,
// pngcheck and tiffinfo read with the size, depth and compression we meant;
// what ImageMagick writes, we read with the same pixels.
#include "PictureFixtures.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace picture;
using namespace fixtures;

namespace {

struct Written {
    const char* name;
    Format format;
    TImageFormat pixelFormat;
    TTiffCompression tiff;
    bool rle;
    int jpegQuality;
    bool progressive;
    bool interlaced;
    // What identify reports: %z (bits a channel), %C, %[type]; empty skips.
    const char* depth;
    const char* compression;
    const char* type;
    // pngcheck's description, or tiffinfo's lines (joined by '|'), or empty.
    const char* checker;
    int tolerance; // between ImageMagick's pixels and the reduced picture, -1 skips
};

void PrintTo(const Written& c, std::ostream* os) {
    *os << c.name;
}

const Written kWritten[] = {
    {"bmp_bw", Format::Bmp, ifBlackWhite, tcNone, false, 100, false, false, "1", "None", "Bilevel", "", 0},
    {"bmp_gray16_rle", Format::Bmp, ifGray16, tcNone, true, 100, false, false, "4", "RLE", "Grayscale", "",
     0},
    {"bmp_color16_rle", Format::Bmp, ifColor16, tcNone, true, 100, false, false, "4", "RLE", "Palette", "",
     0},
    {"bmp_color16", Format::Bmp, ifColor16, tcNone, false, 100, false, false, "4", "None", "Palette", "", 0},
    {"bmp_gray256", Format::Bmp, ifGray256, tcNone, false, 100, false, false, "8", "None", "Grayscale", "",
     0},
    {"bmp_color256_rle", Format::Bmp, ifColor256, tcNone, true, 100, false, false, "8", "RLE", "Palette", "",
     0},
    {"bmp_true", Format::Bmp, ifTrueColor, tcNone, false, 100, false, false, "8", "None", "TrueColor", "", 0},
    // ImageMagick 6.9 reads a set bit of a 1-bit PCX as black, against the
    // ZSoft convention (and its own later sources) of 1 = white, so only the
    // header is compared here; our reader's sense is pinned in the io tests.
    {"pcx_bw", Format::Pcx, ifBlackWhite, tcNone, false, 100, false, false, "1", "", "Bilevel", "", -1},
    {"pcx_color16", Format::Pcx, ifColor16, tcNone, false, 100, false, false, "1", "", "Palette", "", 0},
    {"pcx_gray256", Format::Pcx, ifGray256, tcNone, false, 100, false, false, "8", "", "Grayscale", "", 0},
    {"pcx_color256", Format::Pcx, ifColor256, tcNone, false, 100, false, false, "8", "", "Palette", "", 0},
    {"pcx_true", Format::Pcx, ifTrueColor, tcNone, false, 100, false, false, "8", "", "TrueColor", "", 0},
    {"dcx_gray16", Format::Dcx, ifGray16, tcNone, false, 100, false, false, "1", "", "Grayscale", "", 0},
    {"dcx_true", Format::Dcx, ifTrueColor, tcNone, false, 100, false, false, "8", "", "TrueColor", "", 0},
    {"tga_bw", Format::Tga, ifBlackWhite, tcNone, false, 100, false, false, "8", "None", "Bilevel", "", 0},
    {"tga_gray256_rle", Format::Tga, ifGray256, tcNone, true, 100, false, false, "8", "RLE", "Grayscale", "",
     0},
    {"tga_color256", Format::Tga, ifColor256, tcNone, false, 100, false, false, "8", "None", "Palette", "",
     0},
    {"tga_color16_rle", Format::Tga, ifColor16, tcNone, true, 100, false, false, "8", "RLE", "Palette", "",
     0},
    {"tga_true", Format::Tga, ifTrueColor, tcNone, false, 100, false, false, "8", "None", "TrueColor", "", 0},
    {"tga_true_rle", Format::Tga, ifTrueColor, tcNone, true, 100, false, false, "8", "RLE", "TrueColor", "",
     0},
    {"jpeg_q85_progressive", Format::Jpeg, ifTrueColor, tcNone, false, 85, true, false, "8", "JPEG",
     "TrueColor", "", 2},
    {"jpeg_gray_q100", Format::Jpeg, ifGray256, tcNone, false, 100, false, false, "8", "JPEG", "Grayscale",
     "", 2},
    {"png_bw", Format::Png, ifBlackWhite, tcNone, false, 100, false, false, "", "Zip", "Bilevel",
     "37 x 23 image, 1-bit grayscale, non-interlaced", 0},
    {"png_gray16", Format::Png, ifGray16, tcNone, false, 100, false, true, "", "Zip", "Grayscale",
     "37 x 23 image, 4-bit grayscale, interlaced", 0},
    {"png_gray256", Format::Png, ifGray256, tcNone, false, 100, false, false, "8", "Zip", "Grayscale",
     "37 x 23 image, 8-bit grayscale, non-interlaced", 0},
    {"png_color16", Format::Png, ifColor16, tcNone, false, 100, false, false, "", "Zip", "Palette",
     "37 x 23 image, 4-bit palette, non-interlaced", 0},
    {"png_color256", Format::Png, ifColor256, tcNone, false, 100, false, true, "8", "Zip", "Palette",
     "37 x 23 image, 8-bit palette, interlaced", 0},
    {"png_true", Format::Png, ifTrueColor, tcNone, false, 100, false, false, "8", "Zip", "TrueColor",
     "37 x 23 image, 24-bit RGB, non-interlaced", 0},
    {"tif_bw_g4", Format::Tiff, ifBlackWhite, tcGroup4, false, 100, false, false, "1", "Group4", "Bilevel",
     "Bits/Sample: 1|Compression Scheme: CCITT Group 4|min-is-white", 0},
    {"tif_bw_g3_1d", Format::Tiff, ifBlackWhite, tcGroup3_1d, false, 100, false, false, "1", "Fax", "Bilevel",
     "Bits/Sample: 1|Compression Scheme: CCITT Group 3|Group 3 Options: (0 = 0x0)", 0},
    {"tif_bw_g3_2d", Format::Tiff, ifBlackWhite, tcGroup3_2d, false, 100, false, false, "1", "Fax", "Bilevel",
     "Bits/Sample: 1|Compression Scheme: CCITT Group 3|Group 3 Options: 2-d encoding", 0},
    {"tif_bw_packbits", Format::Tiff, ifBlackWhite, tcPackbits, false, 100, false, false, "1", "RLE",
     "Bilevel", "Bits/Sample: 1|Compression Scheme: PackBits", 0},
    {"tif_bw_zlib", Format::Tiff, ifBlackWhite, tcZLib, false, 100, false, false, "1", "Zip", "Bilevel",
     "Bits/Sample: 1|Compression Scheme: AdobeDeflate", 0},
    {"tif_gray16_none", Format::Tiff, ifGray16, tcNone, false, 100, false, false, "4", "None", "Grayscale",
     "Bits/Sample: 4|Compression Scheme: None|min-is-black", 0},
    {"tif_color16_packbits", Format::Tiff, ifColor16, tcPackbits, false, 100, false, false, "4", "RLE",
     "Palette", "Bits/Sample: 4|Compression Scheme: PackBits|palette color", 0},
    {"tif_color256_zlib", Format::Tiff, ifColor256, tcZLib, false, 100, false, false, "8", "Zip", "Palette",
     "Bits/Sample: 8|Compression Scheme: AdobeDeflate|palette color", 0},
    {"tif_gray256_jpeg", Format::Tiff, ifGray256, tcJPEG, false, 100, false, false, "8", "JPEG", "Grayscale",
     "Bits/Sample: 8|Compression Scheme: JPEG|min-is-black", 2},
    {"tif_true_jpeg", Format::Tiff, ifTrueColor, tcJPEG, false, 100, false, false, "8", "JPEG", "TrueColor",
     "Bits/Sample: 8|Compression Scheme: JPEG|YCbCr", 2},
    {"tif_true_none", Format::Tiff, ifTrueColor, tcNone, false, 100, false, false, "8", "None", "TrueColor",
     "Bits/Sample: 8|Compression Scheme: None|RGB color", 0},
};

class WrittenPictures : public ::testing::TestWithParam<Written> {};

TEST_P(WrittenPictures, AreReadByTheOutsideToolsAsWritten) {
    const Written& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString(c.name) + extension(c.format));
    const QImage src = gradient();
    WriteOptions o;
    o.pixelFormat = c.pixelFormat;
    o.quantize = true;
    o.dither = true;
    o.tiffCompression = c.tiff;
    o.rle = c.rle;
    o.jpegQuality = c.jpegQuality;
    o.progressive = c.progressive;
    o.interlaced = c.interlaced;
    write(src, path, c.format, o);

    const ToolResult id = run("identify", {"-format", "%w %h|%z|%C|%[type]|%Q|%[interlace]", path});
    ASSERT_EQ(id.exitCode, 0) << id.err.toStdString();
    const QStringList f = id.out.trimmed().split('|');
    ASSERT_EQ(f.size(), 6) << id.out.toStdString();
    EXPECT_EQ(f[0].toStdString(), "37 23");
    if (*c.depth) {
        EXPECT_EQ(f[1].toStdString(), c.depth) << "depth";
    }
    if (*c.compression) {
        EXPECT_EQ(f[2].toStdString(), c.compression) << "compression";
    }
    EXPECT_EQ(f[3].toStdString(), c.type) << "type";
    if (c.format == Format::Jpeg) {
        EXPECT_EQ(f[4].toInt(), c.jpegQuality) << "estimated quality";
        EXPECT_EQ(f[5].toStdString(), c.progressive ? "JPEG" : "None") << "progressive";
    }
    if (c.format == Format::Png) {
        EXPECT_EQ(f[5].toStdString(), c.interlaced ? "PNG" : "None");
        const ToolResult png = run("pngcheck", {"-v", path});
        EXPECT_EQ(png.exitCode, 0) << png.out.toStdString();
        EXPECT_TRUE(png.out.contains(c.checker)) << png.out.toStdString();
        EXPECT_TRUE(png.out.contains("No errors detected")) << png.out.toStdString();
    }
    if (c.format == Format::Tiff) {
        const ToolResult info = run("tiffinfo", {path});
        EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
        EXPECT_TRUE(info.err.trimmed().isEmpty()) << "tiffinfo complains: " << info.err.toStdString();
        for (const QString& line : QString(c.checker).split('|'))
            EXPECT_TRUE(info.out.contains(line)) << line.toStdString() << " not in\n"
                                                 << info.out.toStdString();
    }

    // ImageMagick's pixels are the reduced picture (TGA rows in the stored
    // orientation, hence -auto-orient). For JPEG both decoders read the same
    // file and may differ only in rounding.
    if (c.tolerance < 0) return;
    const ToolResult pixels = run("convert", {path, "-auto-orient", "-depth", "8", "ppm:-"});
    ASSERT_EQ(pixels.exitCode, 0) << pixels.err.toStdString();
    const bool lossy = c.format == Format::Jpeg || c.tiff == tcJPEG;
    const QImage expected =
        lossy ? read(path) : reduce(src, c.pixelFormat, true, true).convertToFormat(QImage::Format_BGR888);
    EXPECT_TRUE(samePixels(decode(pixels.raw, Format::Pnm), expected, c.tolerance,
                           std::string("magick_reads_") + c.name));
}

INSTANTIATE_TEST_SUITE_P(Picture, WrittenPictures, ::testing::ValuesIn(kWritten),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

enum class Source { Gradient, Blocks, Gray, Bilevel };

QImage sourceOf(Source s) {
    switch (s) {
    case Source::Gradient:
        return gradient();
    case Source::Blocks:
        return blocks(12);
    case Source::Gray:
        return grayGradient();
    case Source::Bilevel:
        break;
    }
    return bilevel();
}

struct Foreign {
    const char* name;
    const char* file; // the output, with ImageMagick's format prefix
    std::vector<const char*> options;
    Source source;
    Format format;
    int tolerance;
    double meanTolerance;
};

const Foreign kForeign[] = {
    {"bmp_24", "BMP3:a.bmp", {"-type", "TrueColor"}, Source::Gradient, Format::Bmp, 0, 0},
    {"bmp_4_palette", "BMP3:a.bmp", {"-type", "Palette"}, Source::Blocks, Format::Bmp, 0, 0},
    {"bmp_8_rle", "BMP3:a.bmp", {"-type", "Palette", "-compress", "RLE"}, Source::Gray, Format::Bmp, 0, 0},
    {"bmp_1", "BMP3:a.bmp", {"-type", "Bilevel"}, Source::Bilevel, Format::Bmp, 0, 0},
    {"bmp_32_bitfields_v5",
     "BMP:a.bmp",
     {"-alpha", "on", "-type", "TrueColorAlpha"},
     Source::Gradient,
     Format::Bmp,
     0,
     0},
    {"pcx_24", "PCX:a.pcx", {}, Source::Gradient, Format::Pcx, 0, 0},
    {"pcx_8_palette", "PCX:a.pcx", {"-type", "Palette"}, Source::Gray, Format::Pcx, 0, 0},
    {"pcx_palette_few", "PCX:a.pcx", {"-type", "Palette"}, Source::Blocks, Format::Pcx, 0, 0},
    {"pcx_1", "PCX:a.pcx", {"-type", "Bilevel"}, Source::Bilevel, Format::Pcx, 0, 0},
    {"dcx_24", "DCX:a.dcx", {}, Source::Gradient, Format::Dcx, 0, 0},
    {"tga_top_left", "TGA:a.tga", {"-orient", "TopLeft"}, Source::Gradient, Format::Tga, 0, 0},
    {"tga_bottom_left_rle",
     "TGA:a.tga",
     {"-flip", "-orient", "BottomLeft", "-compress", "RLE"},
     Source::Gradient,
     Format::Tga,
     0,
     0},
    {"tga_palette",
     "TGA:a.tga",
     {"-flip", "-orient", "BottomLeft", "-type", "Palette"},
     Source::Blocks,
     Format::Tga,
     0,
     0},
    {"tga_gray_rle",
     "TGA:a.tga",
     {"-orient", "TopLeft", "-type", "Grayscale", "-compress", "RLE"},
     Source::Gray,
     Format::Tga,
     0,
     0},
    {"jpeg_q95", "JPEG:a.jpg", {"-quality", "95"}, Source::Gradient, Format::Jpeg, 8, 1.4},
    {"jpeg_progressive",
     "JPEG:a.jpg",
     {"-quality", "95", "-interlace", "Plane"},
     Source::Gradient,
     Format::Jpeg,
     8,
     1.4},
    {"jpeg_gray", "JPEG:a.jpg", {"-type", "Grayscale", "-quality", "95"}, Source::Gray, Format::Jpeg, 3, 0.5},
    {"jpeg_cmyk",
     "JPEG:a.jpg",
     {"-colorspace", "CMYK", "-quality", "100"},
     Source::Gradient,
     Format::Jpeg,
     6,
     0.8},
    {"png_rgb", "PNG24:a.png", {}, Source::Gradient, Format::Png, 0, 0},
    {"png_palette", "PNG8:a.png", {}, Source::Blocks, Format::Png, 0, 0},
    {"png_gray", "PNG:a.png", {"-type", "Grayscale"}, Source::Gray, Format::Png, 0, 0},
    {"png_gray_1bit", "PNG:a.png", {"-type", "Bilevel"}, Source::Bilevel, Format::Png, 0, 0},
    {"png_48bit", "PNG48:a.png", {}, Source::Gradient, Format::Png, 0, 0},
    {"png_rgba", "PNG32:a.png", {}, Source::Gradient, Format::Png, 0, 0},
    {"png_interlaced", "PNG24:a.png", {"-interlace", "PNG"}, Source::Gradient, Format::Png, 0, 0},
    {"tif_none", "TIFF:a.tif", {"-compress", "None"}, Source::Gradient, Format::Tiff, 0, 0},
    {"tif_packbits", "TIFF:a.tif", {"-compress", "RLE"}, Source::Gradient, Format::Tiff, 0, 0},
    {"tif_lzw", "TIFF:a.tif", {"-compress", "LZW"}, Source::Gradient, Format::Tiff, 0, 0},
    {"tif_zip", "TIFF:a.tif", {"-compress", "Zip"}, Source::Gradient, Format::Tiff, 0, 0},
    {"tif_jpeg",
     "TIFF:a.tif",
     {"-compress", "JPEG", "-quality", "95"},
     Source::Gradient,
     Format::Tiff,
     4,
     0.5},
    {"tif_g4",
     "TIFF:a.tif",
     {"-type", "Bilevel", "-compress", "Group4"},
     Source::Bilevel,
     Format::Tiff,
     0,
     0},
    {"tif_g3", "TIFF:a.tif", {"-type", "Bilevel", "-compress", "Fax"}, Source::Bilevel, Format::Tiff, 0, 0},
    {"tif_16bit", "TIFF:a.tif", {"-depth", "16"}, Source::Gradient, Format::Tiff, 0, 0},
    {"tif_palette", "TIFF:a.tif", {"-type", "Palette"}, Source::Blocks, Format::Tiff, 0, 0},
    {"tif_gray", "TIFF:a.tif", {"-type", "Grayscale"}, Source::Gray, Format::Tiff, 0, 0},
    {"tif_tiled",
     "TIFF:a.tif",
     {"-define", "tiff:tile-geometry=16x16"},
     Source::Gradient,
     Format::Tiff,
     0,
     0},
    {"tif_planar", "TIFF:a.tif", {"-interlace", "Plane"}, Source::Gradient, Format::Tiff, 0, 0},
    {"psd_rgb_rle", "PSD:a.psd", {}, Source::Gradient, Format::Psd, 0, 0},
    {"psd_rgb_raw", "PSD:a.psd", {"-compress", "None"}, Source::Gradient, Format::Psd, 0, 0},
    {"psd_gray", "PSD:a.psd", {"-type", "Grayscale"}, Source::Gray, Format::Psd, 0, 0},
    {"psd_palette", "PSD:a.psd", {"-type", "Palette"}, Source::Blocks, Format::Psd, 0, 0},
    {"psd_cmyk", "PSD:a.psd", {"-colorspace", "CMYK"}, Source::Gradient, Format::Psd, 1, 0.2},
    {"psd_16bit", "PSD:a.psd", {"-depth", "16"}, Source::Gradient, Format::Psd, 0, 0},
    {"pdd_rgb", "PSD:a.pdd", {}, Source::Gradient, Format::Psd, 0, 0},
    {"sgi_rgb", "SGI:a.sgi", {}, Source::Gradient, Format::Sgi, 0, 0},
    {"sgi_rle", "SGI:a.rgb", {"-compress", "RLE"}, Source::Gradient, Format::Sgi, 0, 0},
    {"sgi_raw", "SGI:a.rgb", {"-compress", "None"}, Source::Gradient, Format::Sgi, 0, 0},
    {"sgi_gray", "SGI:a.bw", {"-type", "Grayscale"}, Source::Gray, Format::Sgi, 0, 0},
    {"sgi_16bit", "SGI:a.sgi", {"-depth", "16"}, Source::Gradient, Format::Sgi, 0, 0},
    {"ppm_raw", "PPM:a.ppm", {}, Source::Gradient, Format::Pnm, 0, 0},
    {"ppm_plain", "PPM:a.ppm", {"-compress", "None"}, Source::Gradient, Format::Pnm, 0, 0},
    {"ppm_16bit", "PPM:a.ppm", {"-depth", "16"}, Source::Gradient, Format::Pnm, 0, 0},
    {"pgm_raw", "PGM:a.pgm", {}, Source::Gray, Format::Pnm, 0, 0},
    {"pgm_plain", "PGM:a.pgm", {"-compress", "None"}, Source::Gray, Format::Pnm, 0, 0},
    {"pbm_raw", "PBM:a.pbm", {}, Source::Bilevel, Format::Pnm, 0, 0},
    {"pbm_plain", "PBM:a.pbm", {"-compress", "None"}, Source::Bilevel, Format::Pnm, 0, 0},
};

void PrintTo(const Foreign& c, std::ostream* os) {
    *os << c.name;
}

class ForeignPictures : public ::testing::TestWithParam<Foreign> {};

TEST_P(ForeignPictures, AreReadWithTheSamePixels) {
    const Foreign& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage src = sourceOf(c.source);
    writeBytes(dir.filePath("in.ppm"), ppm(src));
    QString out = c.file;
    const qsizetype colon = out.indexOf(':');
    const QString path = dir.filePath(out.mid(colon + 1));
    out = out.left(colon + 1) + path;
    QStringList args{dir.filePath("in.ppm")};
    for (const char* o : c.options)
        args << o;
    args << out;
    const ToolResult made = run("convert", args);
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    Format detected = Format::Unknown;
    const QImage back = read(path, &detected);
    EXPECT_EQ(detected, c.format);
    EXPECT_TRUE(samePixels(back, src, c.tolerance, std::string("foreign_") + c.name,
                           c.meanTolerance > 0 ? c.meanTolerance : 256.0));
}

INSTANTIATE_TEST_SUITE_P(Picture, ForeignPictures, ::testing::ValuesIn(kForeign),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
