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
    const AstropyImage img = AstropyDump(dir.Path("out.fit"));
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.Find("BITPIX")->value, "16");
    EXPECT_EQ(img.pixels.front(), -32768.0);
    EXPECT_EQ(img.pixels.back(), 32767.0);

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
