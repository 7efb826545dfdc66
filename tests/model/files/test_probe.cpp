// vexi-probe as a test, a benchmark or a person runs it.
#include "files_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace files_test;
using ::testing::HasSubstr;

namespace {

const std::string kProbe = VEXI_PROBE;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        out.push_back(text.substr(start, lf - start));
    return out;
}

} // namespace

TEST(Probe, InfoPrintsTheDocumentAndEveryCard) {
    Scratch dir;
    const std::string path = dir.Path("m31.fits");
    WriteFitsFixture(path, 16, {3, 2}, {1, 2, 3, 4, 5, 1000}, {{"OBJECT", "'M 31'", "target"}});
    const ProcessResult r = files_test::Run(kProbe, {"info", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ(
        std::vector<std::string>(out.begin(), out.begin() + 6),
        (std::vector<std::string>{"type: 4", "width: 3", "height: 2", "min: 1", "max: 1000", "sum: 1015"}));
    EXPECT_EQ(out[6], "card: SIMPLE = 1 / ");
    EXPECT_THAT(out, ::testing::Contains("card: OBJECT = M 31 / target"));
    EXPECT_THAT(out, ::testing::Contains("card: FILENAME = m31.fits / "));
}

TEST(Probe, FailuresGoToStandardErrorWithExitCodeOne) {
    Scratch dir;
    WriteBytes(dir.Path("junk.dat"), std::string("no image in here\n"));
    WriteFitsFixture(dir.Path("line.fits"), 16, {4}, {1, 2, 3, 4});
    struct Row {
        std::string file;
        const char* message;
    };
    for (const Row& r : {Row{dir.Path("junk.dat"), "Unrecognized type or other error opening file."},
                         Row{dir.Path("line.fits"), "must contain two dimensions (NAXIS=2)"}}) {
        SCOPED_TRACE(r.file);
        const ProcessResult p = files_test::Run(kProbe, {"info", r.file});
        EXPECT_EQ(p.exitCode, 1);
        EXPECT_TRUE(p.out.empty()) << p.out;
        EXPECT_THAT(p.err, HasSubstr(r.message));
    }
}

TEST(Probe, ConvertWritesThroughTheWriterOfTheExtension) {
    Scratch dir;
    const std::string src = dir.Path("src.fits");
    WriteFitsFixture(src, -32, {4, 2}, {-1, 0, 1, 2, 3, 4, 5, 6});

    ProcessResult r = files_test::Run(kProbe, {"convert", src, dir.Path("out.fits"), "--type", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const AstropyImage img = AstropyDump(dir.Path("out.fits"));
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.Find("BITPIX")->value, "16");
    // Integers that fit the type go out as they are.
    EXPECT_EQ(img.pixels.front(), -1.0);
    EXPECT_EQ(img.pixels.back(), 6.0);

    r = files_test::Run(kProbe, {"convert", src, dir.Path("out.st7")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = files_test::Run(kProbe, {"info", dir.Path("out.st7")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("type: 7\n"));
    EXPECT_THAT(r.out, HasSubstr("card: INSTRUME = ST-7 / \n"));
    EXPECT_THAT(r.out, HasSubstr("max: 65535\n"));
}

TEST(Probe, ConvertTakesTheGrayWritersByName) {
    Scratch dir;
    const std::string src = dir.Path("src.fits");
    WriteFitsFixture(src, -32, {4, 2}, {-1, 0, 1, 2, 3, 4, 5, 6});
    struct Row {
        const char* format;
        const char* output;
        const char* identified; // what ImageMagick reports
    };
    for (const Row& r : {Row{"tiff16", "out.tif", "TIFF 4x2 4x2+0+0 16-bit Grayscale"},
                         Row{"psd", "out.psd", "PSD 4x2 4x2+0+0 16-bit Grayscale"}}) {
        SCOPED_TRACE(r.format);
        const ProcessResult p = files_test::Run(kProbe, {"convert", src, dir.Path(r.output), "--format", r.format});
        ASSERT_EQ(p.exitCode, 0) << p.err;
        const ProcessResult id = files_test::Run("identify", {dir.Path(r.output)});
        EXPECT_THAT(id.out, HasSubstr(r.identified));
    }
    const ProcessResult bad = files_test::Run(kProbe, {"convert", src, dir.Path("x.tif"), "--format", "tiff99"});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_THAT(bad.err, HasSubstr("no writer for the format \"tiff99\""));
}

TEST(Probe, PicturesThroughInfoAndConvert) {
    Scratch dir;
    const std::string png = dir.Path("g.png");
    ASSERT_EQ(files_test::Run("convert", {"-size", "30x20", "xc:#102030", png}).exitCode, 0);
    ProcessResult r = files_test::Run(kProbe, {"info", png});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 600 pixels of blue 0x30, green 0x20, red 0x10.
    EXPECT_EQ(r.out, "type: 10\nwidth: 30\nheight: 20\nsum: 57600\n");

    const std::string fits = dir.Path("gray.fits");
    WriteFitsFixture(fits, -32, {4, 2}, {0, 1, 2, 3, 4, 5, 6, 7});
    struct Row {
        std::string input, output;
        std::vector<std::string> options;
        const char* identified; // a piece of ImageMagick's verbose report
    };
    const Row rows[] = {
        {png, "c.tif", {"compression=1"}, "Compression: RLE"},
        {png, "c.bmp", {"pixel=4", "quantize=1"}, "Type: Palette"},
        {png, "c.jpg", {"quality=70", "progressive=1"}, "Interlace: JPEG"},
        {fits, "r.png", {"interlace=1", "compression=2"}, "Interlace: PNG"},
        {fits, "r.pcx", {"pixel=0"}, "Type: Bilevel"},
        {fits, "r.tif", {"compression=5"}, "Compression: Zip"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        std::vector<std::string> args = {"convert", row.input, dir.Path(row.output)};
        for (const std::string& o : row.options) {
            args.push_back("--option");
            args.push_back(o);
        }
        r = files_test::Run(kProbe, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const ProcessResult id = files_test::Run("identify", {"-verbose", dir.Path(row.output)});
        EXPECT_THAT(id.out, HasSubstr(row.identified));
    }
    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    for (const Bad& b : {Bad{{"convert", fits, dir.Path("x.tif"), "--option", "compression=6", "--option", "pixel=0"},
                             "JPEG compression not supported with Black and White images"},
                         Bad{{"convert", png, dir.Path("x.fit")}, "takes gray documents only"},
                         Bad{{"convert", png, dir.Path("x.png"), "--option", "quality=200"}, "quality wants 0 to 100"},
                         Bad{{"convert", png, dir.Path("x.png"), "--option", "sharp=1"}, "Unknown option"}}) {
        const ProcessResult p = files_test::Run(kProbe, b.args);
        EXPECT_NE(p.exitCode, 0);
        EXPECT_THAT(p.err, HasSubstr(b.message));
    }
}

TEST(Probe, ConvertFailuresExitNonZeroWithTheMessage) {
    Scratch dir;
    const std::string src = dir.Path("src.fits");
    WriteFitsFixture(src, -32, {2, 2}, {1, 2, 3, 4});
    struct Row {
        std::vector<std::string> args;
        const char* message;
    };
    for (const Row& r :
         {Row{{"convert", src, dir.Path("no/folder/x.fit")}, "no/folder"},
          Row{{"convert", src, dir.Path("x.fit"), "--type", "9"}, "Unknown FITS pixel type 9."},
          Row{{"convert", src, dir.Path("x.xyz")}, "no writer"},
          Row{{"convert", dir.Path("missing.fits"), dir.Path("x.fit")}, "missing.fits"}}) {
        SCOPED_TRACE(r.args[2]);
        const ProcessResult p = files_test::Run(kProbe, r.args);
        EXPECT_NE(p.exitCode, 0);
        EXPECT_THAT(p.err, HasSubstr(r.message));
    }
    EXPECT_FALSE(Exists(dir.Path("x.fit")));
}
