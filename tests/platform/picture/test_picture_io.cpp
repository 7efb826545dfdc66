// Writing and reading back through our own codecs, the format tables, and the
// safe replacement of an existing file.
#include "PictureFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace picture;
using namespace fixtures;

namespace {

struct RoundTrip {
    const char* name;
    Format format;
    TImageFormat pixelFormat;
    bool quantize;
    bool dither;
    TTiffCompression tiff;
    bool rle;
    bool progressive;
    bool interlaced;
    int pngCompression;
};

// Every writable format in every pixel format it stores, with the options the
// save dialog offers. Quantize and dither vary so that both palette paths run.
const RoundTrip kRoundTrips[] = {
    {"bmp_bw", Format::Bmp, ifBlackWhite, false, true, tcNone, false, false, false, 0},
    {"bmp_gray16", Format::Bmp, ifGray16, false, false, tcNone, false, false, false, 0},
    {"bmp_gray16_rle", Format::Bmp, ifGray16, false, true, tcNone, true, false, false, 0},
    {"bmp_gray256", Format::Bmp, ifGray256, false, false, tcNone, false, false, false, 0},
    {"bmp_color16_rle", Format::Bmp, ifColor16, true, false, tcNone, true, false, false, 0},
    {"bmp_color256", Format::Bmp, ifColor256, true, true, tcNone, false, false, false, 0},
    {"bmp_color256_rle", Format::Bmp, ifColor256, false, false, tcNone, true, false, false, 0},
    {"bmp_true", Format::Bmp, ifTrueColor, false, false, tcNone, false, false, false, 0},
    {"pcx_bw", Format::Pcx, ifBlackWhite, false, false, tcNone, false, false, false, 0},
    {"pcx_gray16", Format::Pcx, ifGray16, false, true, tcNone, false, false, false, 0},
    {"pcx_gray256", Format::Pcx, ifGray256, false, false, tcNone, false, false, false, 0},
    {"pcx_color16", Format::Pcx, ifColor16, false, true, tcNone, false, false, false, 0},
    {"pcx_color256", Format::Pcx, ifColor256, true, false, tcNone, false, false, false, 0},
    {"pcx_true", Format::Pcx, ifTrueColor, false, false, tcNone, false, false, false, 0},
    {"dcx_color16", Format::Dcx, ifColor16, true, true, tcNone, false, false, false, 0},
    {"dcx_true", Format::Dcx, ifTrueColor, false, false, tcNone, false, false, false, 0},
    {"tga_gray256", Format::Tga, ifGray256, false, false, tcNone, false, false, false, 0},
    {"tga_bw_rle", Format::Tga, ifBlackWhite, false, true, tcNone, true, false, false, 0},
    {"tga_color256", Format::Tga, ifColor256, true, false, tcNone, false, false, false, 0},
    {"tga_color16_rle", Format::Tga, ifColor16, true, true, tcNone, true, false, false, 0},
    {"tga_true", Format::Tga, ifTrueColor, false, false, tcNone, false, false, false, 0},
    {"tga_true_rle", Format::Tga, ifTrueColor, false, false, tcNone, true, false, false, 0},
    {"png_bw", Format::Png, ifBlackWhite, false, true, tcNone, false, false, false, 0},
    {"png_gray16", Format::Png, ifGray16, false, false, tcNone, false, false, true, 1},
    {"png_gray256", Format::Png, ifGray256, false, false, tcNone, false, false, false, 2},
    {"png_color16", Format::Png, ifColor16, true, false, tcNone, false, false, false, 0},
    {"png_color256_interlaced", Format::Png, ifColor256, true, true, tcNone, false, false, true, 2},
    {"png_true", Format::Png, ifTrueColor, false, false, tcNone, false, false, false, 1},
    {"png_true_interlaced", Format::Png, ifTrueColor, false, false, tcNone, false, false, true, 0},
    {"tif_bw_none", Format::Tiff, ifBlackWhite, false, true, tcNone, false, false, false, 0},
    {"tif_bw_packbits", Format::Tiff, ifBlackWhite, false, false, tcPackbits, false, false, false, 0},
    {"tif_bw_g3_1d", Format::Tiff, ifBlackWhite, false, true, tcGroup3_1d, false, false, false, 0},
    {"tif_bw_g3_2d", Format::Tiff, ifBlackWhite, false, true, tcGroup3_2d, false, false, false, 0},
    {"tif_bw_g4", Format::Tiff, ifBlackWhite, false, true, tcGroup4, false, false, false, 0},
    {"tif_bw_zlib", Format::Tiff, ifBlackWhite, false, false, tcZLib, false, false, false, 0},
    {"tif_gray16_packbits", Format::Tiff, ifGray16, false, true, tcPackbits, false, false, false, 0},
    {"tif_gray256_zlib", Format::Tiff, ifGray256, false, false, tcZLib, false, false, false, 0},
    {"tif_color16_none", Format::Tiff, ifColor16, true, false, tcNone, false, false, false, 0},
    {"tif_color256_zlib", Format::Tiff, ifColor256, true, true, tcZLib, false, false, false, 0},
    {"tif_true_none", Format::Tiff, ifTrueColor, false, false, tcNone, false, false, false, 0},
    {"tif_true_packbits", Format::Tiff, ifTrueColor, false, false, tcPackbits, false, false, false, 0},
    {"tif_true_zlib", Format::Tiff, ifTrueColor, false, false, tcZLib, false, false, false, 0},
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

WriteOptions optionsOf(const RoundTrip& c) {
    WriteOptions o;
    o.pixelFormat = c.pixelFormat;
    o.quantize = c.quantize;
    o.dither = c.dither;
    o.tiffCompression = c.tiff;
    o.rle = c.rle;
    o.progressive = c.progressive;
    o.interlaced = c.interlaced;
    o.pngCompression = c.pngCompression;
    return o;
}

class LosslessRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// A lossless file holds exactly the reduced picture: reading it back gives the
// reduced colours pixel for pixel, whatever the depth and compression.
TEST_P(LosslessRoundTrip, ReadsBackTheReducedPicture) {
    const RoundTrip& c = GetParam();
    const QImage src = gradient();
    const WriteOptions o = optionsOf(c);
    const QImage expected =
        reduce(src, c.pixelFormat, c.quantize, c.dither).convertToFormat(QImage::Format_BGR888);
    const QByteArray bytes = encode(src, c.format, o);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(detectFormat(bytes.left(32)), c.format == Format::Tga ? Format::Unknown : c.format);
    const QImage back = decode(bytes, c.format);
    EXPECT_TRUE(samePixels(back, expected, 0, std::string("roundtrip_") + c.name));
}

INSTANTIATE_TEST_SUITE_P(Picture, LosslessRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureIo, JpegKeepsThePictureWithinItsLoss) {
    struct Case {
        const char* name;
        TImageFormat pixelFormat;
        int quality;
        bool progressive;
        int maxTolerance;
        double meanTolerance;
    } cases[] = {
        // Chroma is subsampled 2 x 2, so colour loses more than gray.
        {"true_q100", ifTrueColor, 100, false, 12, 1.2},
        {"true_q100_progressive", ifTrueColor, 100, true, 12, 1.2},
        {"true_q25", ifTrueColor, 25, false, 40, 6.0},
        {"gray256_q100", ifGray256, 100, false, 2, 0.2},
        {"gray256_q55_progressive", ifGray256, 55, true, 8, 2.0},
    };
    const QImage src = gradient();
    for (const Case& c : cases) {
        WriteOptions o;
        o.pixelFormat = c.pixelFormat;
        o.jpegQuality = c.quality;
        o.progressive = c.progressive;
        const QByteArray bytes = encode(src, Format::Jpeg, o);
        const QImage expected =
            reduce(src, c.pixelFormat, false, false).convertToFormat(QImage::Format_BGR888);
        EXPECT_TRUE(samePixels(decode(bytes, Format::Jpeg), expected, c.maxTolerance,
                               std::string("jpeg_") + c.name, c.meanTolerance));
    }
}

TEST(PictureIo, JpegQualityAndProgressionShowInTheStream) {
    const QImage src = gradient();
    WriteOptions hi, lo, prog;
    hi.jpegQuality = 100;
    lo.jpegQuality = 25;
    prog.progressive = true;
    const QByteArray a = encode(src, Format::Jpeg, hi), b = encode(src, Format::Jpeg, lo),
                     c = encode(src, Format::Jpeg, prog);
    EXPECT_GT(a.size(), b.size()) << "quality 100 should need more bytes than quality 25";
    // SOF2 marks a progressive frame, SOF0 a baseline one.
    EXPECT_TRUE(c.contains(QByteArray("\xFF\xC2", 2)));
    EXPECT_FALSE(a.contains(QByteArray("\xFF\xC2", 2)));
    EXPECT_TRUE(a.contains(QByteArray("\xFF\xC0", 2)));
}

TEST(PictureIo, PngCompressionChoiceChangesOnlyTheSize) {
    const QImage src = gradient(200, 120);
    QByteArray sizes[3];
    for (int choice = 0; choice < 3; ++choice) {
        WriteOptions o;
        o.pngCompression = choice;
        sizes[choice] = encode(src, Format::Png, o);
        EXPECT_TRUE(
            samePixels(decode(sizes[choice], Format::Png), src, 0, "png_choice_" + std::to_string(choice)));
    }
    EXPECT_GE(sizes[0].size(), sizes[1].size());
    EXPECT_GE(sizes[1].size(), sizes[2].size());
    EXPECT_GT(sizes[0].size(), sizes[2].size()) << "deflate level 9 should beat level 1 on a gradient";
    EXPECT_EQ(pngDeflateLevel(0), 1);
    EXPECT_EQ(pngDeflateLevel(1), 5);
    EXPECT_EQ(pngDeflateLevel(2), 9);
}

TEST(PictureIo, TiffJpegKeepsThePictureWithinItsLoss) {
    struct Case {
        TImageFormat pixelFormat;
        int tolerance;
        double mean;
    } cases[] = {{ifTrueColor, 16, 3.0}, {ifGray256, 6, 1.2}};
    const QImage src = gradient();
    for (const Case& c : cases) {
        WriteOptions o;
        o.pixelFormat = c.pixelFormat;
        o.tiffCompression = tcJPEG;
        const QImage expected =
            reduce(src, c.pixelFormat, false, false).convertToFormat(QImage::Format_BGR888);
        EXPECT_TRUE(samePixels(decode(encode(src, Format::Tiff, o), Format::Tiff), expected, c.tolerance,
                               "tiff_jpeg_" + pixelFormatName(c.pixelFormat).toStdString(), c.mean));
    }
}

TEST(PictureIo, RunLengthOptionShrinksFlatPictures) {
    const QImage flat = blocks(4, 120, 60);
    struct Case {
        Format format;
        TImageFormat pixelFormat;
    } cases[] = {{Format::Bmp, ifColor256},
                 {Format::Bmp, ifColor16},
                 {Format::Tga, ifTrueColor},
                 {Format::Tga, ifColor256}};
    for (const Case& c : cases) {
        WriteOptions raw, rle;
        raw.pixelFormat = rle.pixelFormat = c.pixelFormat;
        raw.quantize = rle.quantize = true;
        rle.rle = true;
        const QByteArray a = encode(flat, c.format, raw), b = encode(flat, c.format, rle);
        EXPECT_LT(b.size(), a.size()) << formatName(c.format).toStdString() << " " << int(c.pixelFormat);
        EXPECT_TRUE(samePixels(decode(b, c.format), flat, 0, "rle_" + formatName(c.format).toStdString()));
    }
}

TEST(PictureIo, AReducedPictureIsWrittenWithItsOwnPalette) {
    const QImage reduced = reduce(gradient(), ifColor256, true, true);
    WriteOptions o;
    o.pixelFormat = ifColor256;
    // Options that would give another palette must not matter for a picture
    // that is already reduced.
    o.quantize = false;
    o.dither = false;
    for (Format f : {Format::Bmp, Format::Png, Format::Tiff, Format::Pcx, Format::Tga})
        EXPECT_TRUE(samePixels(decode(encode(reduced, f, o), f),
                               reduced.convertToFormat(QImage::Format_BGR888), 0,
                               "prereduced_" + formatName(f).toStdString()));
}

TEST(PictureIo, OddSizesAndSinglePixelsSurviveEveryWriter) {
    // Row padding and bit packing go wrong first at widths that are not
    // multiples of 2, 4 or 8.
    const QSize sizes[] = {{1, 1}, {2, 3}, {7, 1}, {9, 5}, {17, 2}};
    const Format formats[] = {Format::Bmp, Format::Pcx, Format::Dcx, Format::Tga, Format::Png, Format::Tiff};
    for (QSize s : sizes)
        for (Format f : formats)
            for (TImageFormat pf : {ifBlackWhite, ifGray16, ifColor16, ifColor256, ifTrueColor}) {
                const QImage src = gradient(std::max(2, s.width()), std::max(2, s.height()))
                                       .copy(0, 0, s.width(), s.height());
                WriteOptions o;
                o.pixelFormat = pf;
                o.quantize = true;
                o.rle = true;
                const QImage expected = reduce(src, pf, true, false).convertToFormat(QImage::Format_BGR888);
                EXPECT_TRUE(samePixels(decode(encode(src, f, o), f), expected, 0,
                                       "odd_" + formatName(f).toStdString() + "_" + std::to_string(int(pf)) +
                                           "_" + std::to_string(s.width()) + "x" +
                                           std::to_string(s.height())));
            }
}

TEST(PictureIo, FormatsAreKnownByExtensionInAnyCase) {
    struct Case {
        const char* name;
        Format format;
    } cases[] = {
        {"/data/m31.bmp", Format::Bmp},
        {"M31.JPG", Format::Jpeg},
        {"a.jpeg", Format::Jpeg},
        {"a.Png", Format::Png},
        {"a.tif", Format::Tiff},
        {"a.TIFF", Format::Tiff},
        {"a.pcx", Format::Pcx},
        {"a.pcc", Format::Pcx},
        {"a.dcx", Format::Dcx},
        {"a.tga", Format::Tga},
        {"a.vst", Format::Tga},
        {"a.afi", Format::Tga},
        {"a.psd", Format::Psd},
        {"a.PDD", Format::Psd},
        {"a.psp", Format::Psp},
        {"a.ppm", Format::Pnm},
        {"a.pgm", Format::Pnm},
        {"a.pbm", Format::Pnm},
        {"a.bw", Format::Sgi},
        {"a.rgb", Format::Sgi},
        {"a.rgba", Format::Sgi},
        {"a.sgi", Format::Sgi},
        {"photo.pcd", Format::Unknown},
        {"a.gif", Format::Gif},
        {"A.GIF", Format::Gif},
        {"a.ico", Format::Unknown},
        {"frame.fits", Format::Unknown},
        {"noextension", Format::Unknown},
        {"/dir.png/frame", Format::Unknown}, // the dot is in a folder name
        {"a.tga.gz", Format::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFromExtension(c.name), c.format) << c.name;
}

TEST(PictureIo, WritableFormatsTakeTheirExtension) {
    struct Case {
        Format format;
        const char* ext;
    } cases[] = {{Format::Bmp, ".bmp"},  {Format::Dcx, ".dcx"}, {Format::Pcx, ".pcx"}, {Format::Tga, ".tga"},
                 {Format::Jpeg, ".jpg"}, {Format::Png, ".png"}, {Format::Tiff, ".tif"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(canWrite(c.format));
        EXPECT_EQ(extension(c.format).toStdString(), c.ext);
        EXPECT_EQ(formatFromExtension(QString("x") + c.ext), c.format);
    }
    for (Format f : {Format::Psd, Format::Psp, Format::Sgi, Format::Pnm, Format::Gif, Format::Unknown}) {
        EXPECT_FALSE(canWrite(f));
        EXPECT_TRUE(extension(f).isEmpty());
        EXPECT_THROW(encode(gradient(), f), Exception);
    }
}

TEST(PictureIo, ContentDecidesOverTheExtension) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage src = blocks();
    struct Case {
        Format written;
        const char* name;
    } cases[] = {{Format::Png, "really_png.jpg"},
                 {Format::Bmp, "really_bmp.tif"},
                 {Format::Tga, "plain.tga"},
                 {Format::Dcx, "pages.pcx"}};
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        write(src, path, c.written);
        Format detected = Format::Unknown;
        EXPECT_TRUE(samePixels(read(path, &detected), src, 0, std::string("content_") + c.name));
        EXPECT_EQ(detected, c.written) << c.name;
    }
    // readAs insists on the format it is given.
    EXPECT_THROW(readAs(dir.filePath("really_png.jpg"), Format::Jpeg), Exception);
    // A TGA without its extension cannot be recognised; a GIF without its
    // picture data is refused.
    writeBytes(dir.filePath("tga_without_ext"), encode(src, Format::Tga));
    EXPECT_THROW(read(dir.filePath("tga_without_ext")), Exception);
    writeBytes(dir.filePath("a.gif"), QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13));
    EXPECT_THROW(read(dir.filePath("a.gif")), Exception);
    EXPECT_THROW(read(dir.filePath("missing.png")), Exception);
}

// GIF pictures as ImageMagick writes them (a few exact colours, one with an
// animation's second frame), read by content whatever their name; a GIF
// wider than the program's limit is refused from its header.
TEST(PictureIo, GifIsReadAsImageMagickWritesIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage src(7, 5, QImage::Format_BGR888);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 128, 255), qRgb(12, 200, 34), qRgb(255, 255, 255)};
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) src.setPixel(x, y, colours[(x + 2 * y) % 4]);
    QByteArray ppm = "P6\n7 5\n255\n";
    for (int y = 0; y < src.height(); ++y)
        ppm.append(reinterpret_cast<const char*>(src.constScanLine(y)), 21);
    // BGR888 rows hold B, G, R: the PPM wants R, G, B.
    for (qsizetype i = ppm.size() - 105; i < ppm.size(); i += 3) std::swap(ppm[i], ppm[i + 2]);
    writeBytes(dir.filePath("src.ppm"), ppm);
    QProcess convert;
    convert.start("convert", {dir.filePath("src.ppm"), "(", dir.filePath("src.ppm"), "-negate", ")", dir.filePath("field.gif")});
    ASSERT_TRUE(convert.waitForFinished(60000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    QFile::copy(dir.filePath("field.gif"), dir.filePath("field.fts"));
    for (const char* name : {"field.gif", "field.fts"}) {
        Format detected = Format::Unknown;
        const QImage back = read(dir.filePath(name), &detected);
        EXPECT_EQ(detected, Format::Gif) << name;
        EXPECT_EQ(back.format(), QImage::Format_BGR888);
        EXPECT_TRUE(samePixels(back, src, 0, std::string("gif_") + name));
    }
    QByteArray huge("GIF89a", 6);
    huge += QByteArray("\xff\x7f\x01\x00\x00\x00\x00", 7) + ",\x00\x00\x00\x00\xff\x7f\x01\x00\x00\x02\x02D\x01\x00;";
    EXPECT_THROW(decode(huge, Format::Gif), Exception);
}

TEST(PictureIo, TiffCompressionAcceptTable) {
    // Rows: pixel formats 0-5; columns: compressions 0-6.
    const char* table[] = {
        "111111"
        "0", // black and white: all but JPEG
        "110001"
        "0", // 16 gray
        "110001"
        "1", // 256 gray
        "110001"
        "0", // 16 colour
        "110001"
        "0", // 256 colour
        "110001"
        "1", // true colour
    };
    for (int pf = 0; pf <= 5; ++pf)
        for (int tc = 0; tc <= 6; ++tc) {
            const bool accepted = table[pf][tc] == '1';
            const auto f = static_cast<TImageFormat>(pf);
            const auto c = static_cast<TTiffCompression>(tc);
            EXPECT_EQ(tiffCompressionAccepted(f, c), accepted) << pf << " " << tc;
            WriteOptions o;
            o.pixelFormat = f;
            o.tiffCompression = c;
            if (accepted) {
                EXPECT_NO_THROW(checkTiffCompression(f, c));
                EXPECT_NO_THROW(encode(blocks(), Format::Tiff, o)) << pf << " " << tc;
            } else {
                EXPECT_THROW(encode(blocks(), Format::Tiff, o), Exception) << pf << " " << tc;
            }
        }
}

TEST(PictureIo, RefusedTiffCompressionNamesBothFormats) {
    struct Case {
        TImageFormat format;
        TTiffCompression compression;
        const char* message;
    } cases[] = {
        {ifColor256, tcJPEG, "JPEG compression not supported with 256 Color images"},
        {ifGray16, tcGroup4, "Group4 compression not supported with 16 Gray images"},
        {ifTrueColor, tcGroup3_1d, "Group3 1d compression not supported with True Color images"},
        {ifBlackWhite, tcJPEG, "JPEG compression not supported with Black and White images"},
        {ifColor16, tcGroup3_2d, "Group3 2d compression not supported with 16 Color images"},
    };
    for (const Case& c : cases) {
        try {
            checkTiffCompression(c.format, c.compression);
            ADD_FAILURE() << c.message << ": nothing thrown";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(PictureIo, BadWriteArgumentsAreRefused) {
    WriteOptions badQuality;
    badQuality.jpegQuality = 101;
    WriteOptions badPng;
    badPng.pngCompression = 3;
    WriteOptions badFormat;
    badFormat.pixelFormat = static_cast<TImageFormat>(6);
    EXPECT_THROW(encode(QImage(), Format::Png), Exception);
    EXPECT_THROW(encode(gradient(), Format::Jpeg, badQuality), Exception);
    EXPECT_THROW(encode(gradient(), Format::Png, badPng), Exception);
    EXPECT_THROW(encode(gradient(), Format::Bmp, badFormat), Exception);
    EXPECT_THROW(reduce(gradient(), static_cast<TImageFormat>(9), false, false), Exception);
}

TEST(PictureIo, AFailedWriteLeavesTheOldFileIntact) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("keep.tif");
    const QByteArray old("old contents");
    writeBytes(path, old);

    // Refused before anything is written.
    WriteOptions refused;
    refused.pixelFormat = ifColor16;
    refused.tiffCompression = tcJPEG;
    EXPECT_THROW(write(gradient(), path, Format::Tiff, refused), Exception);
    EXPECT_EQ(readBytes(path), old);

    // A target that is a folder cannot be replaced; the folder and its file stay.
    const QString folder = dir.filePath("folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeBytes(folder + "/inside", old);
    EXPECT_THROW(write(gradient(), folder, Format::Png), Exception);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(readBytes(folder + "/inside"), old);

    // A folder that does not exist.
    EXPECT_THROW(write(gradient(), dir.filePath("no/such/folder/a.png"), Format::Png), Exception);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file may remain";
}

TEST(PictureIo, ASuccessfulWriteReplacesTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("replace.bmp");
    writeBytes(path, QByteArray("old contents"));
    write(gradient(), path, Format::Bmp);
    EXPECT_TRUE(samePixels(read(path), gradient(), 0, "replaced"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file may remain";
}

} // namespace
