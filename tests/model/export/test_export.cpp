// The rendered-view and colour exporters, read back by our own picture reader
// and by ImageMagick, tiffinfo and pngcheck; the TIFF accept table; gzip FITS
// checked by fitsverify and astropy.
#include "ExportFixtures.h"

#include "CCDExport.h"
#include "CCDRender.h"
#include "Exception.h"
#include "Picture.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>

using namespace exporttest;

namespace {

// ---------------------------------------------------------------- names

struct NameCase {
    const char* name;
    const char* extension;
    const char* expected;
};

const NameCase kNames[] = {
    {"m31", ".png", "m31.png"},
    {"m31.fits", ".tif", "m31.tif"},
    {"a.b/c", ".png", "a.b/c.png"},
    {"/data/run.2/m31.fit", ".jpg", "/data/run.2/m31.jpg"},
    {"m31.tar.gz", ".bmp", "m31.tar.bmp"},
    {"m31.", ".tga", "m31.tga"},
    {"dir/", ".pcx", "dir/.pcx"},
    {"", ".dcx", ".dcx"},
};

TEST(ExportFileName, ReplacesTheExtensionInTheFileNamePartOnly) {
    for (const NameCase& c : kNames) {
        EXPECT_EQ(CCDExport::ExportFileName(std::string(c.name), std::string(c.extension)), c.expected)
            << c.name;
        EXPECT_EQ(CCDExport::ExportFileName(QString(c.name), QString(c.extension)), QString(c.expected))
            << c.name;
    }
}

// ---------------------------------------------------------------- gray export

const CCDRender& renderer() {
    static const CCDRender r;
    return r;
}

// A test name from a label: its letters and digits.
std::string testName(const char* label) {
    std::string n;
    for (const char* p = label; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
    return n;
}

using GrayExport = std::function<bool(const CCDFile*, const QString&, std::uint8_t)>;

struct LosslessCase {
    const char* label;
    const char* extension;
    GrayExport save;
};

std::ostream& operator<<(std::ostream& os, const LosslessCase& c) {
    return os << c.label;
}

const CCDExport& exporter() {
    static const CCDExport e(renderer());
    return e;
}

const LosslessCase kLossless[] = {
    {"BMP", ".bmp",
     [](const CCDFile* f, const QString& n, std::uint8_t p) { return exporter().SaveBMP(f, n, p); }},
    {"DCX", ".dcx",
     [](const CCDFile* f, const QString& n, std::uint8_t p) { return exporter().SaveDCX(f, n, p); }},
    {"PCX", ".pcx",
     [](const CCDFile* f, const QString& n, std::uint8_t p) { return exporter().SavePCX(f, n, p); }},
    {"TGA", ".tga",
     [](const CCDFile* f, const QString& n, std::uint8_t p) { return exporter().SaveTGA(f, n, p); }},
    {"PNG", ".png",
     [](const CCDFile* f, const QString& n, std::uint8_t p) { return exporter().SavePNG(f, n, p, 2, true); }},
    {"TIFF-None", ".tif",
     [](const CCDFile* f, const QString& n, std::uint8_t p) { return exporter().SaveTIFF(f, n, p, 0); }},
    {"TIFF-Packbits", ".tif",
     [](const CCDFile* f, const QString& n, std::uint8_t p) { return exporter().SaveTIFF(f, n, p, 1); }},
    {"TIFF-ZLib", ".tif",
     [](const CCDFile* f, const QString& n, std::uint8_t p) { return exporter().SaveTIFF(f, n, p, 5); }},
};

class GrayTrueColor : public ::testing::TestWithParam<LosslessCase> {};

// The file holds the display view pixel for pixel: stretch, square-root
// curve, error diffusion, inversion and the Red palette all show.
TEST_P(GrayTrueColor, FileHoldsTheDisplayView) {
    const LosslessCase& c = GetParam();
    QTemporaryDir dir;
    auto doc = makeDoc(23, 9, ramp(23, 9, 1000.0f), 100.0f, 900.0f, tcSquareRoot, 6, 1, 1);
    QImage view;
    renderer().Render(doc.get(), 0, 0, &view);

    const QString asked = dir.filePath("m31.fits");
    EXPECT_TRUE(c.save(doc.get(), asked, picture::ifTrueColor));
    const QString written = dir.filePath(QString("m31") + c.extension);
    EXPECT_EQ(entries(dir.path()), QStringList{QFileInfo(written).fileName()});
    EXPECT_TRUE(samePixels(picture::read(written), view, std::string("gray-") + c.label));
}

INSTANTIATE_TEST_SUITE_P(Formats, GrayTrueColor, ::testing::ValuesIn(kLossless),
                         [](const auto& info) { return testName(info.param.label); });

TEST(GrayExport, JpegIsTheDisplayViewWithinJpegLoss) {
    QTemporaryDir dir;
    // Smooth, so JPEG at quality 100 stays close.
    std::vector<float> px(32 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            px[static_cast<std::size_t>(y * 32 + x)] = static_cast<float>(x * 8);
    auto doc = makeDoc(32, 16, px, 0.0f, 255.0f);
    QImage view;
    renderer().Render(doc.get(), 0, 0, &view);
    EXPECT_TRUE(exporter().SaveJPEG(doc.get(), dir.filePath("ramp"), picture::ifTrueColor, 100, false));
    EXPECT_TRUE(samePixels(picture::read(dir.filePath("ramp.jpg")), view, "gray-jpeg", 3));
}

// Each row: an exporter with its options and what an outside tool must
// report for the file.
struct ToolCase {
    const char* label;
    const char* extension;
    std::function<bool(const CCDFile*, const QString&)> save;
    const char* tool; // identify, tiffinfo or pngcheck
    const char* identifyFormat;
    std::vector<const char*> expected; // identify: the whole answer; others: lines they print
};

std::ostream& operator<<(std::ostream& os, const ToolCase& c) {
    return os << c.label;
}

using namespace picture;

const ToolCase kToolCases[] = {
    {"BmpTrueColor",
     ".bmp",
     [](auto f, auto n) { return exporter().SaveBMP(f, n, ifTrueColor); },
     "identify",
     "%m %w %h %[colorspace] %z %r",
     {"BMP3 23 9 sRGB 8 DirectClass sRGB"}},
    {"Bmp256Color",
     ".bmp",
     [](auto f, auto n) { return exporter().SaveBMP(f, n, ifColor256); },
     "identify",
     "%m %w %h %[colorspace] %z %r",
     {"BMP3 23 9 sRGB 8 PseudoClass sRGB"}},
    {"Bmp16Color",
     ".bmp",
     [](auto f, auto n) { return exporter().SaveBMP(f, n, ifColor16); },
     "identify",
     "%m %[colorspace] %z",
     {"BMP3 sRGB 4"}},
    {"Bmp256Gray",
     ".bmp",
     [](auto f, auto n) { return exporter().SaveBMP(f, n, ifGray256); },
     "identify",
     "%m %z %[type]",
     {"BMP3 8 Grayscale"}},
    {"Bmp16Gray",
     ".bmp",
     [](auto f, auto n) { return exporter().SaveBMP(f, n, ifGray16); },
     "identify",
     "%m %z %[type]",
     {"BMP3 4 Grayscale"}},
    {"BmpBlackWhite",
     ".bmp",
     [](auto f, auto n) { return exporter().SaveBMP(f, n, ifBlackWhite); },
     "identify",
     "%m %z %[type]",
     {"BMP3 1 Bilevel"}},
    {"PcxTrueColor",
     ".pcx",
     [](auto f, auto n) { return exporter().SavePCX(f, n, ifTrueColor); },
     "identify",
     "%m %w %h %r",
     {"PCX 23 9 DirectClass sRGB"}},
    {"Pcx256Color",
     ".pcx",
     [](auto f, auto n) { return exporter().SavePCX(f, n, ifColor256); },
     "identify",
     "%m %w %h %r",
     {"PCX 23 9 PseudoClass sRGB"}},
    {"DcxTrueColor",
     ".dcx",
     [](auto f, auto n) { return exporter().SaveDCX(f, n, ifTrueColor); },
     "identify",
     "%m %w %h %r",
     {"DCX 23 9 DirectClass sRGB"}},
    {"TgaTrueColor",
     ".tga",
     [](auto f, auto n) { return exporter().SaveTGA(f, n, ifTrueColor); },
     "identify",
     "%m %w %h %r",
     {"TGA 23 9 DirectClass sRGB"}},
    {"Tga256Color",
     ".tga",
     [](auto f, auto n) { return exporter().SaveTGA(f, n, ifColor256); },
     "identify",
     "%m %w %h %r",
     {"TGA 23 9 PseudoClass sRGB"}},
    {"Tga256Gray",
     ".tga",
     [](auto f, auto n) { return exporter().SaveTGA(f, n, ifGray256); },
     "identify",
     "%m %[colorspace]",
     {"TGA Gray"}},
    {"JpegModerateProgressive",
     ".jpg",
     [](auto f, auto n) { return exporter().SaveJPEG(f, n, ifTrueColor, 55, true); },
     "identify",
     "%m %w %h %[colorspace] %Q %[interlace]",
     {"JPEG 23 9 sRGB 55 JPEG"}},
    {"Jpeg256Gray",
     ".jpg",
     [](auto f, auto n) { return exporter().SaveJPEG(f, n, ifGray256, 100, false); },
     "identify",
     "%m %[colorspace] %Q %[interlace]",
     {"JPEG Gray 100 None"}},
    {"PngLowInterlaced",
     ".png",
     [](auto f, auto n) { return exporter().SavePNG(f, n, ifTrueColor, 0, true); },
     "pngcheck",
     "",
     {"23 x 9 image, 24-bit RGB, interlaced", "superfast compression"}},
    {"PngMedium16Gray",
     ".png",
     [](auto f, auto n) { return exporter().SavePNG(f, n, ifGray16, 1, false); },
     "pngcheck",
     "",
     {"4-bit grayscale, non-interlaced", "fast compression"}},
    {"PngHigh16Color",
     ".png",
     [](auto f, auto n) { return exporter().SavePNG(f, n, ifColor16, 2, false); },
     "pngcheck",
     "",
     {"4-bit palette, non-interlaced", "maximum compression"}},
    {"TiffTrueColorJpeg",
     ".tif",
     [](auto f, auto n) { return exporter().SaveTIFF(f, n, ifTrueColor, tcJPEG); },
     "tiffinfo",
     "",
     {"Image Width: 23 Image Length: 9", "Compression Scheme: JPEG"}},
    {"Tiff256ColorPackbits",
     ".tif",
     [](auto f, auto n) { return exporter().SaveTIFF(f, n, ifColor256, tcPackbits); },
     "tiffinfo",
     "",
     {"Compression Scheme: PackBits", "Bits/Sample: 8", "Photometric Interpretation: palette color"}},
    {"Tiff16GrayZLib",
     ".tif",
     [](auto f, auto n) { return exporter().SaveTIFF(f, n, ifGray16, tcZLib); },
     "tiffinfo",
     "",
     {"Compression Scheme: AdobeDeflate", "Bits/Sample: 4", "min-is-black"}},
    {"TiffBlackWhiteGroup3_2d",
     ".tif",
     [](auto f, auto n) { return exporter().SaveTIFF(f, n, ifBlackWhite, tcGroup3_2d); },
     "tiffinfo",
     "",
     {"Compression Scheme: CCITT Group 3", "2-d encoding", "Bits/Sample: 1"}},
    {"TiffBlackWhiteGroup4",
     ".tif",
     [](auto f, auto n) { return exporter().SaveTIFF(f, n, ifBlackWhite, tcGroup4); },
     "tiffinfo",
     "",
     {"Compression Scheme: CCITT Group 4"}},
};

class GrayExportTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(GrayExportTool, OutsideToolReadsTheFormatAndOptions) {
    const ToolCase& c = GetParam();
    QTemporaryDir dir;
    // A colour palette (Spectrum), so colour formats are not mistaken for gray.
    auto doc = makeDoc(23, 9, ramp(23, 9, 500.0f), 0.0f, 500.0f, tcLinear, 20);
    ASSERT_TRUE(c.save(doc.get(), dir.filePath("out.dat")));
    const QString path = dir.filePath(QString("out") + c.extension);
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    const QString tool = c.tool;
    if (tool == "identify") {
        EXPECT_EQ(identify(path, c.identifyFormat), QString(c.expected.front()));
        return;
    }
    const ProcessResult r = tool == "pngcheck" ? run("pngcheck", {"-v", path}) : run("tiffinfo", {path});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    for (const char* line : c.expected)
        EXPECT_TRUE(r.out.contains(line)) << "missing \"" << line << "\" in\n" << r.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Options, GrayExportTool, ::testing::ValuesIn(kToolCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(GrayExport, Group3OneDimensionalHasNoTwoDimensionalCoding) {
    QTemporaryDir dir;
    auto doc = makeDoc(23, 9, ramp(23, 9, 500.0f), 0.0f, 500.0f);
    ASSERT_TRUE(exporter().SaveTIFF(doc.get(), dir.filePath("g3"), ifBlackWhite, tcGroup3_1d));
    const ProcessResult r = run("tiffinfo", {dir.filePath("g3.tif")});
    EXPECT_TRUE(r.out.contains("Compression Scheme: CCITT Group 3")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("2-d encoding")) << r.out.toStdString();
}

// A palette format stores the nearest fixed-palette entry of each view colour.
TEST(GrayExport, PaletteFormatsTakeTheFixedPalette) {
    QTemporaryDir dir;
    auto doc = makeDoc(23, 9, ramp(23, 9, 500.0f), 0.0f, 500.0f, tcLinear, 20);
    ASSERT_TRUE(exporter().SavePNG(doc.get(), dir.filePath("p"), ifColor16, 0, false));
    const QList<QRgb> fixed = fixedPalette(ifColor16);
    const std::set<QRgb> allowed(fixed.begin(), fixed.end());
    const QImage back = picture::read(dir.filePath("p.png"));
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            EXPECT_TRUE(allowed.count(back.pixel(x, y) | 0xff000000u)) << x << "," << y;
}

TEST(GrayExport, FailuresThrowAndLeaveNoFile) {
    QTemporaryDir dir;
    auto good = makeDoc(4, 3, ramp(4, 3, 10.0f), 0.0f, 10.0f);
    CCDFile empty;
    const struct {
        const char* label;
        std::function<void()> call;
    } cases[] = {
        {"no pixels", [&] { exporter().SaveBMP(&empty, dir.filePath("a"), ifTrueColor); }},
        {"null document", [&] { exporter().SavePNG(nullptr, dir.filePath("a"), ifTrueColor, 0, false); }},
        {"pixel format 6", [&] { exporter().SaveTGA(good.get(), dir.filePath("a"), 6); }},
        {"TIFF compression 7", [&] { exporter().SaveTIFF(good.get(), dir.filePath("a"), ifTrueColor, 7); }},
        {"JPEG quality 101",
         [&] { exporter().SaveJPEG(good.get(), dir.filePath("a"), ifTrueColor, 101, false); }},
        {"missing folder", [&] { exporter().SaveBMP(good.get(), dir.filePath("none/a"), ifTrueColor); }},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(c.call(), Exception) << c.label;
        EXPECT_TRUE(entries(dir.path()).isEmpty()) << c.label;
    }
}

// ---------------------------------------------------------------- TIFF accept table

// Rows: pixel formats 0..5; columns: None, Packbits, G3 1d, G3 2d, G4, ZLib, JPEG.
constexpr bool kAccepted[6][7] = {
    {true, true, true, true, true, true, false},    // Black and White
    {true, true, false, false, false, true, false}, // 16 Gray
    {true, true, false, false, false, true, true},  // 256 Gray
    {true, true, false, false, false, true, false}, // 16 Color
    {true, true, false, false, false, true, false}, // 256 Color
    {true, true, false, false, false, true, true},  // True Color
};
const char* const kFormatNames[6] = {"Black and White", "16 Gray",   "256 Gray",
                                     "16 Color",        "256 Color", "True Color"};
const char* const kCompressionNames[7] = {"None",   "Packbits", "Group3 1d", "Group3 2d",
                                          "Group4", "ZLib",     "JPEG"};
const char* const kTiffinfoSchemes[7] = {"None",          "PackBits",     "CCITT Group 3", "CCITT Group 3",
                                         "CCITT Group 4", "AdobeDeflate", "JPEG"};

TEST(TiffAcceptTable, EveryPairIsWrittenOrRefusedWithTheMessage) {
    auto doc = makeDoc(9, 5, ramp(9, 5, 100.0f), 0.0f, 100.0f, tcLinear, 13);
    const QImage colours = colourPicture(9, 5, 30);
    for (int f = 0; f < 6; ++f)
        for (int c = 0; c < 7; ++c)
            for (int gray = 0; gray < 2; ++gray) {
                QTemporaryDir dir;
                const QString name = dir.filePath("t");
                const std::string label =
                    std::string(gray ? "gray " : "colour ") + kFormatNames[f] + " / " + kCompressionNames[c];
                const auto save = [&] {
                    if (gray)
                        exporter().SaveTIFF(doc.get(), name, static_cast<std::uint8_t>(f),
                                            static_cast<std::uint8_t>(c));
                    else
                        CCDExport::SaveColorTIFF(colours, name, static_cast<std::uint8_t>(f),
                                                 static_cast<std::uint8_t>(c), true, false);
                };
                if (!kAccepted[f][c]) {
                    try {
                        save();
                        ADD_FAILURE() << label << ": accepted";
                    } catch (const Exception& e) {
                        EXPECT_EQ(e.Message(), std::string(kCompressionNames[c]) +
                                                   " compression not supported with " + kFormatNames[f] +
                                                   " images")
                            << label;
                    }
                    EXPECT_TRUE(entries(dir.path()).isEmpty()) << label;
                    continue;
                }
                save();
                const ProcessResult r = run("tiffinfo", {dir.filePath("t.tif")});
                EXPECT_EQ(r.exitCode, 0) << label << "\n" << r.out.toStdString();
                EXPECT_TRUE(r.out.contains(QString("Compression Scheme: ") + kTiffinfoSchemes[c]))
                    << label << "\n"
                    << r.out.toStdString();
            }
}

// ---------------------------------------------------------------- colour export

using ColorExport = std::function<bool(const QImage&, const QString&, std::uint8_t, bool, bool)>;

struct ColorCase {
    const char* label;
    const char* extension;
    ColorExport save;
};

std::ostream& operator<<(std::ostream& os, const ColorCase& c) {
    return os << c.label;
}

const ColorCase kColorLossless[] = {
    {"BMP", ".bmp", &CCDExport::SaveColorBMP},
    {"DCX", ".dcx", &CCDExport::SaveColorDCX},
    {"PCX", ".pcx", &CCDExport::SaveColorPCX},
    {"TGA", ".tga", &CCDExport::SaveColorTGA},
    {"PNG", ".png",
     [](const QImage& p, const QString& n, std::uint8_t f, bool q, bool d) {
         return CCDExport::SaveColorPNG(p, n, f, 1, false, q, d);
     }},
    {"TIFF", ".tif",
     [](const QImage& p, const QString& n, std::uint8_t f, bool q, bool d) {
         return CCDExport::SaveColorTIFF(p, n, f, tcZLib, q, d);
     }},
};

class ColorLossless : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorLossless, TrueColorIsAnUnchangedCopy) {
    const ColorCase& c = GetParam();
    QTemporaryDir dir;
    QImage source(11, 7, QImage::Format_BGR888);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x)
            source.setPixel(x, y, qRgb(x * 23, y * 37, (x * y * 13) % 256));
    const QImage before = source.copy();
    EXPECT_TRUE(c.save(source, dir.filePath("c.png.bak"), ifTrueColor, true, true));
    const QString written = dir.filePath(QString("c.png") + c.extension);
    EXPECT_TRUE(samePixels(picture::read(written), before, std::string("colour-") + c.label));
    EXPECT_TRUE(samePixels(source, before, std::string("source-") + c.label));
}

// With quantize the 256-colour palette is made for the picture, so a
// picture of few colours keeps every one; without, only fixed entries occur.
TEST_P(ColorLossless, Color256QuantizeChoosesThePalette) {
    const ColorCase& c = GetParam();
    QTemporaryDir dir;
    const QImage source = colourPicture(16, 8, 40);
    EXPECT_TRUE(c.save(source, dir.filePath("q"), ifColor256, true, false));
    EXPECT_TRUE(samePixels(picture::read(dir.filePath(QString("q") + c.extension)), source,
                           std::string("quantized-") + c.label));

    EXPECT_TRUE(c.save(source, dir.filePath("f"), ifColor256, false, false));
    const QImage back = picture::read(dir.filePath(QString("f") + c.extension));
    const QList<QRgb> fixed = fixedPalette(ifColor256);
    const std::set<QRgb> allowed(fixed.begin(), fixed.end());
    int changed = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x) {
            EXPECT_TRUE(allowed.count(back.pixel(x, y) | 0xff000000u)) << c.label << " " << x << "," << y;
            changed += back.pixel(x, y) != source.pixel(x, y);
        }
    EXPECT_GT(changed, 0) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Formats, ColorLossless, ::testing::ValuesIn(kColorLossless),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ColorExport, JpegOptionsReachTheFile) {
    QTemporaryDir dir;
    const QImage source = colourPicture(20, 10, 50);
    ASSERT_TRUE(CCDExport::SaveColorJPEG(source, dir.filePath("j"), ifTrueColor, 70, true, false, false));
    EXPECT_EQ(identify(dir.filePath("j.jpg"), "%m %w %h %Q %[interlace]"), QString("JPEG 20 10 70 JPEG"));
    ASSERT_TRUE(CCDExport::SaveColorJPEG(source, dir.filePath("g"), ifGray256, 85, false, false, false));
    EXPECT_EQ(identify(dir.filePath("g.jpg"), "%m %[colorspace] %Q %[interlace]"),
              QString("JPEG Gray 85 None"));
}

// A picture held in another layout (the annotation window's ARGB) and one
// already reduced are reduced again from their colours.
TEST(ColorExport, PicturesOfOtherLayoutsAreWrittenByTheirColours) {
    QTemporaryDir dir;
    const QImage source = colourPicture(12, 6, 20);
    const QImage layouts[] = {source.convertToFormat(QImage::Format_ARGB32),
                              source.convertToFormat(QImage::Format_Indexed8)};
    for (const QImage& p : layouts) {
        ASSERT_TRUE(CCDExport::SaveColorBMP(p, dir.filePath("l"), ifColor256, true, false));
        EXPECT_TRUE(samePixels(picture::read(dir.filePath("l.bmp")), source, "layout"));
    }
}

TEST(ColorExport, NullPictureThrowsAndLeavesNoFile) {
    QTemporaryDir dir;
    EXPECT_THROW(CCDExport::SaveColorPNG(QImage(), dir.filePath("n"), ifTrueColor, 0, false, false, false),
                 Exception);
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

// ---------------------------------------------------------------- gzip FITS

QString astropyDump(const QString& path) {
    const char* script = "import sys\n"
                         "from astropy.io import fits\n"
                         "with fits.open(sys.argv[1]) as h:\n"
                         "    d = h[0].data\n"
                         "    print(h[0].header['BITPIX'], d.shape, ' '.join('%g' % v for v in d.ravel()))\n";
    const ProcessResult r = run("/usr/bin/python3", {"-c", script, path});
    return r.exitCode == 0 ? r.out.trimmed() : QString("astropy failed: ") + r.out;
}

TEST(FitsGzip, WritesACompressedFitsFileUnderTheExactName) {
    QTemporaryDir dir;
    auto doc = makeDoc(3, 2, {1.5f, 2.0f, -3.0f, 4.0f, 5.25f, 6.0f}, 0.0f, 6.0f);
    const std::string target = dir.filePath("m31.gz").toStdString();
    ASSERT_TRUE(CCDExport::WriteFITSGzip(doc.get(), target, PixelTypeFloat));
    EXPECT_EQ(entries(dir.path()), QStringList{"m31.gz"}) << "no temporary file may stay behind";
    EXPECT_TRUE(isGzip(dir.filePath("m31.gz")));
    QString report;
    EXPECT_EQ(fitsverifyErrors(dir.filePath("m31.gz"), &report), 0) << report.toStdString();
    EXPECT_EQ(astropyDump(dir.filePath("m31.gz")), QString("-32 (2, 3) 1.5 2 -3 4 5.25 6"));
}

TEST(FitsGzip, ReplacesAnOldFileAndFailsCleanlyWithoutFolder) {
    QTemporaryDir dir;
    auto doc = makeDoc(2, 2, {1.0f, 2.0f, 3.0f, 4.0f}, 0.0f, 4.0f);
    const QString old = dir.filePath("old.gz");
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a fits file");
    }
    ASSERT_TRUE(CCDExport::WriteFITSGzip(doc.get(), old.toStdString(), PixelTypeInt16));
    EXPECT_TRUE(isGzip(old));
    EXPECT_TRUE(astropyDump(old).startsWith("16 (2, 2)")) << astropyDump(old).toStdString();

    EXPECT_THROW(CCDExport::WriteFITSGzip(doc.get(), dir.filePath("none/x.gz").toStdString(), PixelTypeFloat),
                 Exception);
    EXPECT_EQ(entries(dir.path()), QStringList{"old.gz"});
}

} // namespace
