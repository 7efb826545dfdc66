// FITS reading and writing of CCDFile, checked against fixtures written by
// CFITSIO, the files Debian's astropy ships, fitsverify and astropy itself.
#include "files_support.h"

#include "CCDFile.h"

#include <fitsio.h>
#include "CCDFits.h"
#include "Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <map>
#include <set>
#include <sstream>

using namespace files_test;
using ::testing::HasSubstr;

namespace {

std::vector<double> ramp(int n, double start, double step) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = start + step * i;
    return v;
}

std::vector<std::string> keywords(const CCDFile& doc) {
    std::vector<std::string> k;
    for (const auto& c : doc.header->cards)
        k.push_back(c->keyword);
    return k;
}

const Attribute_t* card(const CCDFile& doc, const std::string& keyword) {
    return doc.header->Find(keyword);
}

std::vector<std::string> commentTexts(const CCDFile& doc) {
    std::vector<std::string> t;
    for (const auto& c : doc.header->cards)
        if (c->type == atComment) t.push_back(c->comment);
    return t;
}

void gzipFile(const std::string& from, const std::string& to) {
    const std::vector<std::uint8_t> bytes = ReadBytes(from);
    gzFile gz = gzopen(to.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    gzclose(gz);
}

// fitsverify must find no error in anything we write.
void expectVerified(const std::string& path) {
    const Verification v = Fitsverify(path);
    EXPECT_EQ(v.errors, 0) << v.report;
}

} // namespace

// ---------------------------------------------------------------- reading

struct BitpixCase {
    const char* name;
    int bitpix;
    std::vector<double> raw;
    double bscale, bzero;
    const char* blank; // BLANK card, or null
};

class ReadBitpix : public ::testing::TestWithParam<BitpixCase> {};

// CFITSIO's own floats for a file, the reference of both read paths.
std::vector<float> cfitsioPixels(const std::string& path, std::size_t n) {
    fitsfile* f = nullptr;
    int status = 0, anynul = 0;
    std::vector<float> px(n);
    float nulval = std::numeric_limits<float>::quiet_NaN();
    fits_open_diskfile(&f, path.c_str(), READONLY, &status);
    fits_read_img(f, TFLOAT, 1, static_cast<LONGLONG>(n), &nulval, px.data(), &anynul, &status);
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0) << path;
    return px;
}

// Plain files are read straight from the disk, compressed ones as they
// inflate: both give CFITSIO's floats, bit for bit, values beyond the float
// range included.
TEST_P(ReadBitpix, PixelsArePhysicalFloatsInFileOrder) {
    const BitpixCase& c = GetParam();
    Scratch dir;
    const std::string path = dir.Path("in.fits");
    std::vector<RawCard> cards;
    if (c.bscale != 1.0 || c.bzero != 0.0) {
        cards.push_back({"BSCALE", std::to_string(c.bscale), ""});
        cards.push_back({"BZERO", std::to_string(c.bzero), ""});
    }
    if (c.blank) cards.push_back({"BLANK", c.blank, ""});
    // The values repeated over 37 x 3 pixels, so the readers' vector loops
    // and their ends both run.
    std::vector<double> raw;
    for (int i = 0; i < 37 * 3; ++i) raw.push_back(c.raw[static_cast<std::size_t>(i) % c.raw.size()]);
    WriteFitsFixture(path, c.bitpix, {37, 3}, raw, cards);
    gzipFile(path, dir.Path("in.fits.gz"));

    CCDFile doc, gzipped;
    ASSERT_TRUE(doc.ReadFITS(path));
    ASSERT_TRUE(gzipped.ReadFITS(dir.Path("in.fits.gz")));
    const std::vector<float> cfitsio = cfitsioPixels(path, raw.size());
    EXPECT_EQ(doc.fileType, cftFITS);
    ASSERT_EQ(doc.data->Width(), 37);
    ASSERT_EQ(doc.data->Height(), 3);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const float got = doc.data->Pixels()[i];
        const float inflated = gzipped.data->Pixels()[i];
        if (c.blank && raw[i] == std::stod(c.blank)) {
            EXPECT_TRUE(std::isnan(got)) << "pixel " << i;
            EXPECT_TRUE(std::isnan(inflated)) << "pixel " << i;
            EXPECT_TRUE(std::isnan(cfitsio[i])) << "pixel " << i;
            continue;
        }
        const double expected = static_cast<float>(raw[i] * c.bscale + c.bzero);
        if (std::isfinite(expected))
            EXPECT_NEAR(got, expected, 1e-6 * std::max(1.0, std::fabs(expected))) << "pixel " << i;
        else
            EXPECT_EQ(got, expected) << "pixel " << i;
        EXPECT_EQ(std::memcmp(&got, &cfitsio[i], sizeof got), 0)
            << "pixel " << i << ": " << got << " vs CFITSIO's " << cfitsio[i];
        EXPECT_EQ(std::memcmp(&inflated, &cfitsio[i], sizeof got), 0)
            << "pixel " << i << " inflated: " << inflated << " vs CFITSIO's " << cfitsio[i];
    }
    // The range taken while the pixels are stored gives the statistics the
    // separate passes give.
    CCDFile separate;
    ASSERT_TRUE(separate.ReadFITS(path));
    separate.UpdateHeader(false);
    EXPECT_EQ(doc.data->min, separate.data->min);
    EXPECT_EQ(gzipped.data->min, separate.data->min);
    EXPECT_EQ(doc.data->max, separate.data->max);
    EXPECT_EQ(gzipped.data->max, separate.data->max);
    EXPECT_EQ(doc.data->validCount, separate.data->validCount);
    EXPECT_EQ(gzipped.data->validCount, separate.data->validCount);
    EXPECT_EQ(doc.data->histogram, separate.data->histogram);
    EXPECT_EQ(gzipped.data->histogram, separate.data->histogram);
    EXPECT_EQ(doc.header->GetInteger("BITPIX", 0), c.bitpix);
    EXPECT_NEAR(doc.header->GetReal("BSCALE", 0), c.bscale, 1e-12);
    EXPECT_NEAR(doc.header->GetReal("BZERO", 0), c.bzero, 1e-12);
    EXPECT_FALSE(doc.header->modified);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ReadBitpix,
    ::testing::Values(BitpixCase{"u8", 8, {0, 1, 2, 127, 200, 255}, 1.0, 0.0, nullptr},
                      BitpixCase{"u8_blank", 8, {0, 1, 2, 127, 200, 255}, 1.0, 0.0, "200"},
                      BitpixCase{"i16", 16, {-32768, -1, 0, 1, 1000, 32767}, 1.0, 0.0, nullptr},
                      BitpixCase{"u16_bzero", 16, {-32768, -32767, 0, 1, 100, 32767}, 1.0, 32768.0, nullptr},
                      BitpixCase{"u16_bzero_blank", 16, {-32768, -32767, 0, 1, 100, 32767}, 1.0, 32768.0, "0"},
                      BitpixCase{"i16_negative_bzero", 16, {-32768, -1, 0, 1, 1000, 32767}, 1.0, -70000.0, nullptr},
                      BitpixCase{"i16_scaled", 16, {-5, 0, 5, 10, 15, 20}, 2.0, 10.0, nullptr},
                      BitpixCase{"i16_scaled_blank", 16, {-5, 0, 5, 10, 15, -32768}, 0.5, -3.0, "-32768"},
                      BitpixCase{"i32", 32, {-2147483647.0, -5, 0, 5, 1e6, 2147483647.0}, 1.0, 0.0, nullptr},
                      BitpixCase{
                          "i32_scaled", 32, {-2147483647.0, -5, 0, 5, 1e6, 123456789}, 0.001, 7.0, nullptr},
                      BitpixCase{"i64", 64, {-9e15, -5, 0, 5, 1e6, 9e15}, 1.0, 0.0, nullptr},
                      BitpixCase{"f32", -32, {-1.5, 0, 0.25, 3.75, 1e10, -1e-10}, 1.0, 0.0, nullptr},
                      BitpixCase{"f32_scaled", -32, {-1.5, 0, 0.25, 3.75, 1e10, -1e-10}, 3.0, 0.5, nullptr},
                      BitpixCase{"f64", -64, {-2.5, 0, 1.0 / 3, 12.0, 1e30, 7}, 1.0, 0.0, nullptr},
                      BitpixCase{"f64_beyond_float", -64, {1e300, -1e300, 3.5e38, 3.4028235e38, -1e39, 7}, 1.0,
                                 0.0, nullptr},
                      BitpixCase{"f64_scaled_beyond_float", -64, {1e300, -1e300, 2e38, 1.0, -2e38, 7}, 2.0, 0.0,
                                 nullptr},
                      BitpixCase{"f32_scaled_beyond_float", -32, {1e30, -1e30, 3, 4, 0, -1}, 1e20, 0.0, nullptr},
                      BitpixCase{"i32_scaled_beyond_float", 32, {1000, -1000, 3, 4, 0, -1}, 1e36, 0.0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFits, FixedCardsComeFirstThenTheFileCardsInOrder) {
    Scratch dir;
    const std::string path = dir.Path("cards.fits");
    WriteFitsFixture(path, 16, {4, 3}, ramp(12, 0, 1),
                     {{"BZERO", "32768", ""},
                      {"OBJECT", "'M 31'", "the target"},
                      {"EXPTIME", "12.5", "seconds"},
                      {"COMMENT", "", "a note from the camera"},
                      {"HISTORY", "", "bias subtracted"},
                      {"DATE-OBS", "'2003-05-08T02:39:08'", ""}});
    CCDFile doc;
    ASSERT_TRUE(doc.ReadFITS(path));
    const std::vector<std::string> expected = {"SIMPLE",  "BITPIX",  "NAXIS",    "NAXIS1",   "NAXIS2",
                                               "PCOUNT",  "GCOUNT",  "EXTEND",   "FILENAME", "BSCALE",
                                               "BZERO", // the file's own, BLANK only when the file has one
                                               "COMMENT", "COMMENT", // CFITSIO's two standard lines
                                               "OBJECT",  "EXPTIME", "COMMENT",  "HISTORY",  "DATE-OBS",
                                               "DATAMIN", "DATAMAX", "BACKGRND", "RANGE",    "SATLEVEL"};
    EXPECT_EQ(keywords(doc), expected);
    EXPECT_EQ(card(doc, "SIMPLE")->type, atBoolean);
    EXPECT_EQ(card(doc, "SIMPLE")->value, "1");
    EXPECT_EQ(card(doc, "NAXIS1")->value, "4");
    EXPECT_EQ(card(doc, "EXTEND")->type, atString);
    EXPECT_EQ(card(doc, "EXTEND")->value, "");
    EXPECT_EQ(card(doc, "FILENAME")->value, "cards.fits");
    EXPECT_EQ(card(doc, "BZERO")->value, "32768");
    EXPECT_EQ(card(doc, "BSCALE")->value, "1");
    EXPECT_EQ(card(doc, "OBJECT")->type, atString); // quoted in the file
    EXPECT_EQ(card(doc, "OBJECT")->value, "M 31");
    EXPECT_EQ(card(doc, "OBJECT")->comment, "the target");
    EXPECT_EQ(card(doc, "EXPTIME")->type, atUnknown);
    EXPECT_EQ(card(doc, "EXPTIME")->value, "12.5");
    EXPECT_EQ(card(doc, "HISTORY")->comment, "bias subtracted");
    EXPECT_THAT(commentTexts(doc), ::testing::Contains("a note from the camera"));
    EXPECT_EQ(doc.header->Find("BLANK"), nullptr);
    EXPECT_EQ(doc.obsTime.year, 2003);
    EXPECT_EQ(doc.obsTime.month, 5);
    EXPECT_EQ(doc.obsTime.day, 8);
    EXPECT_EQ(doc.obsTime.hour, 2);
    EXPECT_EQ(doc.obsTime.minute, 39);
    EXPECT_EQ(doc.obsTime.second, 8);
    // 16-bit data with BZERO 32768 read as 32768 and up.
    EXPECT_FLOAT_EQ(doc.data->min, 32768.0f);
    EXPECT_FLOAT_EQ(doc.data->max, 32779.0f);
}

TEST(ReadFits, WorldCoordinatesOnlyWhenCrval1IsPresent) {
    Scratch dir;
    const std::string with = dir.Path("wcs.fits"), without = dir.Path("plain.fits");
    WriteFitsFixture(with, -32, {4, 4}, ramp(16, 0, 1),
                     {{"CTYPE1", "'RA---TAN'", ""},
                      {"CTYPE2", "'DEC--TAN'", ""},
                      {"CRVAL1", "202.5", ""},
                      {"CRVAL2", "47.25", ""},
                      {"CRPIX1", "2.0", ""},
                      {"CRPIX2", "3.0", ""},
                      {"CDELT1", "-0.001", ""},
                      {"CDELT2", "0.001", ""},
                      {"CROTA2", "0.0", ""}});
    WriteFitsFixture(without, -32, {4, 4}, ramp(16, 0, 1));

    CCDFile a;
    ASSERT_TRUE(a.ReadFITS(with));
    EXPECT_NEAR(a.wcs.xrefval, 202.5, 1e-12);
    EXPECT_NEAR(a.wcs.yrefval, 47.25, 1e-12);
    EXPECT_NEAR(a.wcs.xrefpix, 2.0, 1e-12);
    EXPECT_NEAR(a.wcs.yrefpix, 3.0, 1e-12);
    EXPECT_NEAR(a.wcs.xinc, -0.001, 1e-15);
    EXPECT_NEAR(a.wcs.yinc, 0.001, 1e-15);
    std::string type = a.wcs.CoordType();
    type.erase(type.find_last_not_of(' ') + 1);
    EXPECT_EQ(type, "-TAN");

    CCDFile b;
    ASSERT_TRUE(b.ReadFITS(without));
    EXPECT_EQ(b.wcs.xrefval, 0.0);
    EXPECT_EQ(b.wcs.xinc, 0.0);
    EXPECT_EQ(std::string(b.wcs.coordtype, 20), std::string(20, ' '));
}

TEST(ReadFits, ThreeAxesReadAsTheFirstPlane) {
    Scratch dir;
    const std::string path = dir.Path("cube.fits");
    WriteFitsFixture(path, 16, {3, 2, 2}, ramp(12, 1, 1));
    CCDFile doc;
    ASSERT_TRUE(doc.ReadFITS(path));
    ASSERT_EQ(doc.data->Width(), 3);
    ASSERT_EQ(doc.data->Height(), 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(doc.data->Pixels()[i], static_cast<float>(i + 1));
    EXPECT_EQ(card(doc, "NAXIS")->value, "3");
    ASSERT_NE(card(doc, "NAXIS3"), nullptr);
    EXPECT_EQ(card(doc, "NAXIS3")->type, atUnknown);
    EXPECT_EQ(card(doc, "NAXIS3")->value, "2");

    // Written back it is a proper two-axis image.
    ASSERT_TRUE(doc.WriteFITS(dir.Path("plane.fit"), PixelTypeFloat));
    expectVerified(dir.Path("plane.fit"));
    const AstropyImage img = AstropyDump(dir.Path("plane.fit"));
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.Find("NAXIS")->value, "2");
    EXPECT_EQ(img.Find("NAXIS3"), nullptr);
}

TEST(ReadFits, BlankPixelsOfIntegerImagesBecomeNaN) {
    Scratch dir;
    const std::string path = dir.Path("blank.fits");
    WriteFitsFixture(path, 16, {2, 2}, {5, -32768, 7, 9}, {{"BLANK", "-32768", "undefined"}});
    CCDFile doc;
    ASSERT_TRUE(doc.ReadFITS(path));
    EXPECT_EQ(doc.data->Pixels()[0], 5.0f);
    EXPECT_TRUE(std::isnan(doc.data->Pixels()[1]));
    EXPECT_EQ(doc.data->Pixels()[3], 9.0f);
    ASSERT_NE(card(doc, "BLANK"), nullptr);
    EXPECT_EQ(card(doc, "BLANK")->type, atInteger);
    EXPECT_EQ(card(doc, "BLANK")->value, "-32768");
    EXPECT_FLOAT_EQ(doc.data->min, 5.0f);
    EXPECT_FLOAT_EQ(doc.data->max, 9.0f);
}

TEST(ReadFits, GzipCompressedFilesOpen) {
    Scratch dir;
    WriteFitsFixture(dir.Path("plain.fits"), 16, {3, 3}, ramp(9, 10, 2));
    gzipFile(dir.Path("plain.fits"), dir.Path("m42.fits.gz"));
    CCDFile doc;
    ASSERT_TRUE(doc.ReadFITS(dir.Path("m42.fits.gz")));
    EXPECT_EQ(doc.data->Width(), 3);
    EXPECT_FLOAT_EQ(doc.data->max, 26.0f);
    EXPECT_EQ(card(doc, "FILENAME")->value, "m42.fits.gz");
}

// Names are file names, never CFITSIO's extended syntax.
TEST(ReadFits, NamesAreTakenLiterally) {
    Scratch dir;
    for (const char* name : {"frame[1].fits", "frame.fits+0", "a(b).fits", "!bang.fits", "x.fits[col 1]"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Path(name);
        WriteFitsFixture(path, -32, {2, 2}, {1, 2, 3, 4});
        CCDFile doc;
        ASSERT_TRUE(doc.ReadFITS(path));
        EXPECT_FLOAT_EQ(doc.data->max, 4.0f);
    }
}

struct RefusedCase {
    const char* name;
    int bitpix;
    std::vector<long> axes;
    const char* message;
};

class ReadRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ReadRefused, ThrowsWithTheFileNameAndTheReason) {
    const RefusedCase& c = GetParam();
    Scratch dir;
    const std::string path = dir.Path(std::string(c.name) + ".fits");
    std::size_t n = 1;
    for (long a : c.axes)
        n *= static_cast<std::size_t>(a);
    WriteFitsFixture(path, c.bitpix, c.axes,
                     c.axes.empty() ? std::vector<double>{} : std::vector<double>(n, 1.0));
    CCDFile doc;
    try {
        doc.ReadFITS(path);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr(path));
        EXPECT_THAT(e.Message(), HasSubstr(c.message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, ReadRefused,
    ::testing::Values(
        RefusedCase{"no_axes", 16, {}, "The FITS primary data array must contain two dimensions (NAXIS=2)."},
        RefusedCase{
            "one_axis", -32, {5}, "The FITS primary data array must contain two dimensions (NAXIS=2)."},
        RefusedCase{"too_wide", 8, {20481, 1}, "Image width or height exceeds program limits."},
        RefusedCase{"zero_high", 8, {3, 0}, "Image width or height exceeds program limits."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFits, TruncatedDataIsAnErrorNotAHalfImage) {
    Scratch dir;
    const std::string path = dir.Path("short.fits");
    WriteFitsFixture(path, -32, {100, 100}, ramp(10000, 0, 1));
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 2880u * 15);
    bytes.resize(2880 + 20000); // the header and half the pixels
    WriteBytes(path, bytes);
    CCDFile doc;
    try {
        doc.ReadFITS(path);
        FAIL() << "a truncated file read as success";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr(path));
        EXPECT_THAT(e.Message(), HasSubstr("the file holds 22880 bytes, fewer than the 42880 bytes of header and data"));
    }
}

TEST(ReadFits, MissingFileNamesTheFile) {
    Scratch dir;
    CCDFile doc;
    try {
        doc.ReadFITS(dir.Path("nowhere.fits"));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr("nowhere.fits"));
        EXPECT_THAT(e.Message(), HasSubstr("could not open"));
    }
}

// A file that does not even start like FITS is left to the SBIG reader.
TEST(ReadFits, OtherFilesAreNoFitsAndNoError) {
    Scratch dir;
    const std::string path = dir.Path("frame.fit");
    WriteBytes(path, std::string("ST-8 Image\n\rFile_version = 3\n\rEnd\n\r\x1a") + std::string(2100, '\0'));
    CCDFile doc;
    EXPECT_FALSE(doc.ReadFITS(path));
    EXPECT_EQ(doc.fileType, cftFITS);
    EXPECT_TRUE(doc.header->cards.empty());
    EXPECT_EQ(SniffFITS(path), FitsSniff::NotFits);
}

TEST(Detection, UnknownExtensionsTryFitsThenSbig) {
    Scratch dir;
    WriteFitsFixture(dir.Path("frame.dat"), 16, {3, 2}, ramp(6, 0, 1));
    WriteFitsFixture(dir.Path("plain.fits"), 16, {3, 2}, ramp(6, 0, 1));
    gzipFile(dir.Path("plain.fits"), dir.Path("m42.fits.gz"));
    std::string sbig =
        "ST-7 Image\n\rWidth = 2\n\rHeight = 1\n\rExposure = 100\n\rEach_exposure = 100\n\rEnd\n\r\x1a";
    sbig.resize(2048, '\0');
    sbig += std::string("\x01\x00\x02\x00", 4);
    WriteBytes(dir.Path("frame.st4"), sbig);
    WriteBytes(dir.Path("notes.txt"), std::string("nothing to see here\n"));

    struct Row {
        const char* name;
        bool opens;
        char documentType;
    };
    for (const Row& r : {Row{"frame.dat", true, 4}, Row{"m42.fits.gz", true, 4}, Row{"frame.st4", true, 7},
                         Row{"notes.txt", false, 0}}) {
        SCOPED_TRACE(r.name);
        CCDFile doc;
        EXPECT_EQ(doc.Open(dir.Path(r.name), cftUnknown), r.opens);
        if (r.opens) {
            EXPECT_EQ(doc.GetDocumentType(), r.documentType);
        }
    }
}

// ---------------------------------------------------- astropy's test data

namespace {

struct ShippedFile {
    std::string path, kind;
    int width = 0, height = 0;
    double sum = 0, finiteSum = 0;
};

std::vector<ShippedFile> shippedFiles() {
    std::vector<ShippedFile> files;
    const ProcessResult r =
        Run("/usr/bin/python3", {VEXI_SOURCE_DIR "/tests/model/files/fits_dump.py", "catalog"});
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string tag, width, height, sum, finite;
        ShippedFile s;
        std::getline(f, tag, '\t');
        std::getline(f, s.path, '\t');
        std::getline(f, s.kind, '\t');
        std::getline(f, width, '\t');
        std::getline(f, height, '\t');
        std::getline(f, sum, '\t');
        std::getline(f, finite, '\t');
        if (tag != "FILE") continue;
        s.width = std::stoi(width);
        s.height = std::stoi(height);
        s.sum = sum == "nan" ? std::nan("") : std::stod(sum);
        s.finiteSum = std::stod(finite);
        files.push_back(s);
    }
    // A missing catalogue must fail, not pass as "nothing to check".
    if (files.empty()) files.push_back({"astropy catalogue: " + r.err, "missing"});
    return files;
}

} // namespace

class AstropyShipped : public ::testing::TestWithParam<ShippedFile> {};

TEST_P(AstropyShipped, OpensAsAstropyReportsIt) {
    const ShippedFile& f = GetParam();
    ASSERT_NE(f.kind, "missing") << f.path;
    CCDFile doc;
    if (f.kind == "image") {
        ASSERT_TRUE(doc.ReadFITS(f.path));
        EXPECT_EQ(doc.data->Width(), f.width);
        EXPECT_EQ(doc.data->Height(), f.height);
        double sum = 0, finite = 0;
        const float* px = doc.data->Pixels();
        for (int i = 0; i < doc.data->Width() * doc.data->Height(); ++i) {
            sum += px[i];
            if (std::isfinite(px[i])) finite += px[i];
        }
        EXPECT_EQ(std::isnan(sum), std::isnan(f.sum)) << "sum " << sum << " astropy " << f.sum;
        EXPECT_NEAR(finite, f.finiteSum, 1e-6 * std::max(1.0, std::fabs(f.finiteSum)));
    } else if (f.kind == "notfits") {
        EXPECT_FALSE(doc.ReadFITS(f.path));
    } else {
        const char* reason = f.kind == "not2d" ? "must contain two dimensions" : "exceeds program limits";
        try {
            doc.ReadFITS(f.path);
            FAIL() << "opened";
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), HasSubstr(f.path));
            // Malformed headers fail earlier, with our header check's or
            // CFITSIO's reason.
            EXPECT_THAT(e.Message(), ::testing::AnyOf(HasSubstr(reason), HasSubstr("the header has no valid"),
                                                      HasSubstr("CFITSIO status")));
        }
    }
}

// Every card of a shipped image that the writer copies comes back from a
// read and a float write with the value and the kind astropy saw.
TEST_P(AstropyShipped, CopiedCardsSurviveARoundTrip) {
    const ShippedFile& f = GetParam();
    ASSERT_NE(f.kind, "missing") << f.path;
    if (f.kind != "image") GTEST_SKIP() << "no image to write";
    const AstropyImage before = AstropyDump(f.path);
    if (!before.ok) GTEST_SKIP() << "astropy refuses the file itself: " << before.error;
    Scratch dir;
    CCDFile doc;
    ASSERT_TRUE(doc.ReadFITS(f.path));
    ASSERT_TRUE(doc.WriteFITS(dir.Path("back.fit"), PixelTypeFloat));
    const AstropyImage after = AstropyDump(dir.Path("back.fit"));
    ASSERT_TRUE(after.ok) << after.error;
    // What the writer makes anew or must drop: structure, scaling, checksums,
    // the statistics of the header refresh, and the cards it owns.
    static const std::set<std::string> remade = {
        "SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "NAXIS3", "NAXIS4", "EXTEND", "PCOUNT", "GCOUNT",
        "BSCALE", "BZERO", "BLANK", "CHECKSUM", "DATASUM", "DATAMIN", "DATAMAX", "BACKGRND", "RANGE",
        "SATLEVEL", "FILENAME", "COMMENT", "HISTORY", "", "GROUPS", "END"};
    // The n-th card of a keyword against the n-th card of it.
    auto nth = [](const AstropyImage& img, const std::string& keyword, int n) -> const AstropyCard* {
        for (const AstropyCard& c : img.cards)
            if (c.keyword == keyword && n-- == 0) return &c;
        return nullptr;
    };
    std::map<std::string, int> seen;
    for (const AstropyCard& a : before.cards) {
        if (remade.count(a.keyword) || a.keyword.rfind("NAXIS", 0) == 0) continue;
        SCOPED_TRACE(a.keyword);
        const AstropyCard* b = nth(after, a.keyword, seen[a.keyword]++);
        ASSERT_NE(b, nullptr) << "left out of the written file";
        EXPECT_EQ(b->kind, a.kind);
        if (a.kind == "float")
            EXPECT_NEAR(std::stod(b->value), std::stod(a.value), 1e-12 * std::max(1.0, std::fabs(std::stod(a.value))));
        else
            EXPECT_EQ(b->value, a.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, AstropyShipped, ::testing::ValuesIn(shippedFiles()), [](const auto& info) {
    std::string name = info.param.path.substr(info.param.path.rfind('/') + 1);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name + "_" + std::to_string(info.index);
});

// ---------------------------------------------------------------- writing

namespace {

// A small document with every kind of card the writer handles.
void makeDocument(CCDFile& doc) {
    doc.InitMinimalHeader("synthetic.fit", 37, 23);
    float* px = doc.data->Pixels();
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            px[y * 37 + x] = -40.25f + 3.5f * x + 11.0f * y;
    CCDHeader& h = *doc.header;
    h.AddString("OBJECT", "M 31", "the target");
    h.AddInteger("SNAPSHOT", 3, "frames");
    h.AddReal("EXPTIME", 12.5, "seconds");
    h.AddLogical("DARKSUB", true, "dark subtracted");
    h.AddComment("processed by a test");
    auto copied = [&](const char* k, const char* v, const char* c) {
        h.Add(Attribute_t{k, v, c, atUnknown});
    };
    copied("CRVAL1", "202.48", "reference value");
    copied("EQUINOX", "2000.0", "");
    copied("TELESCOP", "Big one", "");
    copied("CAMERA", "ST-7", "");
    copied("FLIPPED", "T", "");
    copied("HISTORY", "", "flat fielded");
    copied("DATE-OBS", "2003-05-08T02:39:08", "");
    copied("LONGNOTE",
           "a note long enough that it has to continue over more than one card of eighty characters", "");
    copied("CHECKSUM", "9bT5AaS39aS3AaS3", "stale");
    copied("DATASUM", "12345", "stale");
    h.AddLogical("COMPRESS", false, "");
    doc.UpdateHeader(false);
}

} // namespace

struct TypeCase {
    PixelType type;
    int bitpix;
    double steps; // stored steps the data range is spread over (integer types)
};

class WriteRoundTrip : public ::testing::TestWithParam<TypeCase> {};

// document -> FITS -> fitsverify and astropy: same pixels, same cards.
TEST_P(WriteRoundTrip, AstropyReadsThePixelsAndCardsWeWrote) {
    const TypeCase& c = GetParam();
    Scratch dir;
    CCDFile doc;
    makeDocument(doc);
    ASSERT_TRUE(doc.WriteFITS(dir.Path("out.fits"), c.type));
    const std::string path = dir.Path("out.fits");
    ASSERT_TRUE(Exists(path));
    expectVerified(path);

    // A save never changes the document: its values are what the file holds.
    EXPECT_FLOAT_EQ(doc.data->min, -40.25f);
    EXPECT_FALSE(doc.header->modified);

    const AstropyImage img = AstropyDump(path);
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.Find("BITPIX")->value, std::to_string(c.bitpix));
    EXPECT_EQ(img.Find("NAXIS1")->value, "37");
    EXPECT_EQ(img.Find("NAXIS2")->value, "23");
    ASSERT_EQ(img.pixels.size(), 37u * 23u);
    // The data are not integers, so the integer types scale them: back
    // within half a step of BSCALE.
    const double step = c.type == PixelTypeFloat ? 0.0 : std::stod(img.Find("BSCALE")->value);
    if (c.type != PixelTypeFloat) {
        EXPECT_NEAR(step, (doc.data->max - doc.data->min) / c.steps, 1e-9 * step);
    }
    for (std::size_t i = 0; i < img.pixels.size(); ++i)
        ASSERT_NEAR(img.pixels[i], doc.data->Pixels()[i], step * 0.5001) << "pixel " << i;

    // Program cards in their FITS types.
    EXPECT_EQ(img.Find("OBJECT")->kind, "str");
    EXPECT_EQ(img.Find("OBJECT")->value, "M 31");
    EXPECT_EQ(img.Find("OBJECT")->comment, "the target");
    EXPECT_EQ(img.Find("SNAPSHOT")->kind, "int");
    EXPECT_EQ(img.Find("SNAPSHOT")->value, "3");
    EXPECT_EQ(img.Find("EXPTIME")->kind, "float");
    EXPECT_NEAR(std::stod(img.Find("EXPTIME")->value), 12.5, 5e-5);
    EXPECT_EQ(img.Find("DARKSUB")->value, "T");
    EXPECT_EQ(img.Find("FILENAME")->value, "synthetic.fit");
    EXPECT_NEAR(std::stod(img.Find("DATAMIN")->value), -40.25, 5e-5);
    EXPECT_NEAR(std::stod(img.Find("DATAMAX")->value), doc.data->max, 5e-5 * doc.data->max);
    EXPECT_THAT(img.Commentary("COMMENT"), ::testing::Contains("processed by a test"));
    // Copied cards keep the kind their text has.
    EXPECT_EQ(img.Find("CRVAL1")->kind, "float");
    EXPECT_NEAR(std::stod(img.Find("CRVAL1")->value), 202.48, 1e-12);
    EXPECT_EQ(img.Find("EQUINOX")->kind, "float");
    EXPECT_EQ(img.Find("TELESCOP")->value, "Big one");
    EXPECT_EQ(img.Find("CAMERA")->kind, "str");
    EXPECT_EQ(img.Find("FLIPPED")->kind, "bool");
    EXPECT_EQ(img.Commentary("HISTORY"), std::vector<std::string>{"flat fielded"});
    EXPECT_EQ(img.Find("DATE-OBS")->value, "2003-05-08T02:39:08");
    EXPECT_EQ(img.Find("LONGNOTE")->value, card(doc, "LONGNOTE")->value);
    // Never copied: stale checksums, the program's own flag, BLANK that no source had.
    EXPECT_EQ(img.Find("CHECKSUM"), nullptr);
    EXPECT_EQ(img.Find("DATASUM"), nullptr);
    EXPECT_EQ(img.Find("COMPRESS"), nullptr);
    EXPECT_EQ(img.Find("BLANK"), nullptr);
    EXPECT_EQ(img.Find("BZERO") != nullptr, c.type != PixelTypeFloat);
}

INSTANTIATE_TEST_SUITE_P(Types, WriteRoundTrip,
                         ::testing::Values(TypeCase{PixelTypeUInt8, 8, 255}, TypeCase{PixelTypeInt16, 16, 65535},
                                           TypeCase{PixelTypeUInt16, 16, 65535},
                                           TypeCase{PixelTypeInt32, 32, 4294967295.0},
                                           TypeCase{PixelTypeFloat, -32, 0}),
                         [](const auto& info) { return "type" + std::to_string(info.param.type); });

TEST(WriteFits, FileRoundTripKeepsCardsWithoutPilingUpComments) {
    Scratch dir;
    WriteFitsFixture(dir.Path("src.fits"), 16, {4, 3}, ramp(12, -32768, 1000),
                     {{"BZERO", "32768", ""}, {"COMMENT", "", "own comment"}, {"EXPTIME", "30.0", "s"}});
    CCDFile first;
    ASSERT_TRUE(first.ReadFITS(dir.Path("src.fits")));
    ASSERT_TRUE(first.WriteFITS(dir.Path("once.fit"), PixelTypeFloat));
    CCDFile second;
    ASSERT_TRUE(second.ReadFITS(dir.Path("once.fit")));
    ASSERT_TRUE(second.WriteFITS(dir.Path("twice.fit"), PixelTypeFloat));
    expectVerified(dir.Path("twice.fit"));

    const AstropyImage img = AstropyDump(dir.Path("twice.fit"));
    ASSERT_TRUE(img.ok) << img.error;
    // CFITSIO's two standard lines once, and ours.
    EXPECT_EQ(img.Commentary("COMMENT").size(), 3u);
    // Saved as float, the 16-bit file's scaling cards are gone and the
    // pixels are the physical values.
    EXPECT_EQ(img.Find("BZERO"), nullptr);
    EXPECT_EQ(img.Find("BSCALE"), nullptr);
    EXPECT_EQ(img.Find("BITPIX")->value, "-32");
    EXPECT_EQ(img.pixels.front(), 0.0);
    EXPECT_EQ(img.pixels.back(), 11000.0);
    EXPECT_EQ(img.Find("EXPTIME")->kind, "float");
    EXPECT_EQ(second.header->GetString("BZERO", ""), "0"); // the float file's own
}

struct BlankCase {
    const char* name;
    PixelType type;
    long blank;        // BLANK of the 16-bit source
    bool keepsBlank;   // written to the output
    bool undefinedOut; // the source's undefined pixel is undefined in the output
};

class WriteBlank : public ::testing::TestWithParam<BlankCase> {};

TEST_P(WriteBlank, BlankOnlyWhereItMarksUndefinedPixelsAndNothingElse) {
    const BlankCase& c = GetParam();
    Scratch dir;
    WriteFitsFixture(dir.Path("src.fits"), 16, {3, 2}, {10, 20, static_cast<double>(c.blank), 40, 50, 60},
                     {{"BLANK", std::to_string(c.blank), ""}});
    CCDFile doc;
    ASSERT_TRUE(doc.ReadFITS(dir.Path("src.fits")));
    ASSERT_TRUE(doc.WriteFITS(dir.Path("out.fit"), c.type));
    expectVerified(dir.Path("out.fit"));
    const AstropyImage img = AstropyDump(dir.Path("out.fit"));
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.Find("BLANK") != nullptr, c.keepsBlank);
    ASSERT_EQ(img.pixels.size(), 6u);
    EXPECT_EQ(std::isnan(img.pixels[2]), c.undefinedOut);
    for (std::size_t i : {0u, 1u, 3u, 4u, 5u})
        EXPECT_FALSE(std::isnan(img.pixels[i])) << "pixel " << i << " wrongly undefined";
}

// The source's BLANK value itself is of no concern: the output's BLANK is
// chosen outside the written data, whatever the type.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBlank,
    ::testing::Values(BlankCase{"float_output", PixelTypeFloat, -32768, false, true},
                      BlankCase{"int16_source_minimum", PixelTypeInt16, -32768, true, true},
                      BlankCase{"int32_free", PixelTypeInt32, 99, true, true},
                      BlankCase{"uint8_out_of_range", PixelTypeUInt8, 1000, true, true},
                      BlankCase{"uint16", PixelTypeUInt16, 30000, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What an integer save must keep: the image's own numbers (exactly when they
// are integers that fit the type, within half a BSCALE step otherwise) and
// every blank pixel blank, as astropy reads the file.
struct KeepCase {
    const char* name;
    PixelType type;
    std::vector<float> pixels; // 4 x 3, NaN = blank
    bool exact;                // written as they are: BSCALE 1
};

class IntegerSaveKeepsValues : public ::testing::TestWithParam<KeepCase> {};

TEST_P(IntegerSaveKeepsValues, AstropyReadsTheImagesValuesAndBlanks) {
    const KeepCase& c = GetParam();
    Scratch dir;
    CCDFile doc;
    doc.InitMinimalHeader("keep.fit", 4, 3);
    std::copy(c.pixels.begin(), c.pixels.end(), doc.data->Pixels());
    doc.UpdateHeader(false);
    ASSERT_TRUE(doc.WriteFITS(dir.Path("keep.fits"), c.type));
    expectVerified(dir.Path("keep.fits"));
    const AstropyImage img = AstropyDump(dir.Path("keep.fits"));
    ASSERT_TRUE(img.ok) << img.error;
    const AstropyCard* bscale = img.Find("BSCALE");
    const double step = bscale ? std::stod(bscale->value) : 1.0;
    EXPECT_EQ(step == 1.0, c.exact) << "BSCALE " << step;
    const bool anyBlank = std::any_of(c.pixels.begin(), c.pixels.end(), [](float v) { return std::isnan(v); });
    EXPECT_EQ(img.Find("BLANK") != nullptr, anyBlank);
    ASSERT_EQ(img.pixels.size(), c.pixels.size());
    for (std::size_t i = 0; i < c.pixels.size(); ++i) {
        if (std::isnan(c.pixels[i])) {
            EXPECT_TRUE(std::isnan(img.pixels[i])) << "pixel " << i << " should be blank";
            continue;
        }
        ASSERT_FALSE(std::isnan(img.pixels[i])) << "pixel " << i << " wrongly blank";
        if (c.exact)
            EXPECT_EQ(img.pixels[i], c.pixels[i]) << "pixel " << i;
        else
            EXPECT_NEAR(img.pixels[i], c.pixels[i], step * 0.5001) << "pixel " << i;
    }
    // Our own reader gets the same values back.
    // Our own reader gets the same values back (in single precision).
    CCDFile back;
    ASSERT_TRUE(back.ReadFITS(dir.Path("keep.fits")));
    double largest = 0.0;
    for (float v : c.pixels)
        if (!std::isnan(v)) largest = std::max(largest, std::fabs(static_cast<double>(v)));
    for (std::size_t i = 0; i < c.pixels.size(); ++i) {
        if (std::isnan(img.pixels[i]))
            EXPECT_TRUE(std::isnan(back.data->Pixels()[i])) << "pixel " << i;
        else
            EXPECT_NEAR(back.data->Pixels()[i], img.pixels[i], 2.4e-7 * largest) << "pixel " << i;
    }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Types, IntegerSaveKeepsValues,
    ::testing::Values(
        // a raw light: its counts go out as they are
        KeepCase{"uint16_raw_light", PixelTypeUInt16, {1280, 1300, 2000, 65535, 1281, 30000, 40000, 5000, 1280, 1290, 1299, 1500}, true},
        KeepCase{"uint16_light_with_blanks", PixelTypeUInt16, {1280, kNaN, 2000, 65535, 1281, 30000, 40000, 5000, 1280, kNaN, 1299, 1500}, true},
        // a master bias: not integers, so scaled, never stretched over the type
        KeepCase{"uint16_master_bias", PixelTypeUInt16, {983.25f, 1017.5f, 1000.125f, 999.0f, 990.75f, 1001.5f, 1010.0f, 983.5f, 1005.25f, 1002.0f, 998.5f, 1000.0f}, false},
        KeepCase{"int16_bias_with_blanks", PixelTypeInt16, {983.25f, kNaN, 1000.125f, 999.0f, 990.75f, 1001.5f, 1010.0f, 983.5f, kNaN, 1002.0f, 998.5f, 1000.0f}, false},
        KeepCase{"int16_negative_integers", PixelTypeInt16, {-5, -4, 0, 7, 100, -32768, 32767, 3, 2, 1, 0, -1}, true},
        KeepCase{"uint8_integers_with_blank", PixelTypeUInt8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, kNaN, 254}, true},
        KeepCase{"uint8_full_range_with_blank", PixelTypeUInt8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, kNaN, 255}, false},
        KeepCase{"uint8_out_of_range", PixelTypeUInt8, {-10, 0, 10, 300, 5, 6, 7, 8, 9, 10, 11, 12}, false},
        KeepCase{"int32_large_counts", PixelTypeInt32, {-2000000, 16777216, 0, 1, 2, 3, kNaN, 5, 6, 7, 8, 9}, true},
        KeepCase{"int32_fractions", PixelTypeInt32, {0.001f, 0.002f, 0.5f, 1e-4f, 0.25f, 0.125f, kNaN, 0.75f, 0.875f, 0.3f, 0.2f, 0.1f}, false},
        KeepCase{"int16_constant_fraction", PixelTypeInt16, {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteFits, EmptyHistoryAndCommentCardsAreKept) {
    Scratch dir;
    CCDFile doc;
    makeDocument(doc);
    doc.header->AddComment("");
    doc.header->AddComment("between");
    doc.header->AddComment("");
    doc.header->Add(*CCDHeader::NewCard("HISTORY", "", "", atUnknown));
    ASSERT_TRUE(doc.WriteFITS(dir.Path("cards.fits"), PixelTypeFloat));
    expectVerified(dir.Path("cards.fits"));
    const AstropyImage img = AstropyDump(dir.Path("cards.fits"));
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.Commentary("HISTORY"), (std::vector<std::string>{"flat fielded", ""}));
    const std::vector<std::string> comments = img.Commentary("COMMENT");
    EXPECT_EQ(std::count(comments.begin(), comments.end(), std::string()), 2);
}

TEST(WriteFits, OutputNameGetsTheFitExtension) {
    struct Row {
        const char* in;
        const char* out;
    };
    // A FITS extension of its own is kept (the file that is open is the
    // file that is saved); anything else becomes ".fit".
    for (const Row& r : {Row{"image.fits", "image.fits"}, Row{"frame", "frame.fit"}, Row{"m31.fit", "m31.fit"},
                         Row{"m31.FTS", "m31.FTS"}, Row{"a.fits.gz", "a.fits.gz"}, Row{"frame.png", "frame.fit"},
                         Row{"dir.v2/frame", "dir.v2/frame.fit"}, Row{"a.b", "a.fit"}})
        EXPECT_EQ(FitsOutputName(r.in), r.out) << r.in;
}

TEST(WriteFits, ReplacesAnExistingFileAndLeavesNoTemporaryFiles) {
    Scratch dir;
    WriteBytes(dir.Path("image.fits"), std::string("old content"));
    CCDFile doc;
    makeDocument(doc);
    ASSERT_TRUE(doc.WriteFITS(dir.Path("image.fits"), PixelTypeFloat));
    EXPECT_EQ(FolderEntries(dir.Folder()), std::vector<std::string>{"image.fits"});
    CCDFile back;
    ASSERT_TRUE(back.ReadFITS(dir.Path("image.fits")));
    EXPECT_EQ(back.data->Width(), 37);
}

TEST(WriteFits, NamesAreTakenLiterally) {
    Scratch dir;
    CCDFile doc;
    makeDocument(doc);
    ASSERT_TRUE(doc.WriteFITS(dir.Path("!out[1].fits"), PixelTypeFloat));
    EXPECT_EQ(FolderEntries(dir.Folder()), std::vector<std::string>{"!out[1].fits"});
}

TEST(WriteFits, UnwritableFolderIsAnException) {
    Scratch dir;
    CCDFile doc;
    makeDocument(doc);
    try {
        doc.WriteFITS(dir.Path("no/such/folder/x.fit"), PixelTypeFloat);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr("no/such/folder"));
    }
}

TEST(WriteFits, IntegerSaveLeavesTheDocumentAsItWas) {
    Scratch dir;
    CCDFile doc;
    makeDocument(doc);
    doc.header->modified = false;
    const std::vector<float> before(doc.data->Pixels(), doc.data->Pixels() + 37 * 23);
    ASSERT_TRUE(doc.WriteFITS(dir.Path("b.fit"), PixelTypeUInt8));
    EXPECT_FALSE(doc.header->modified);
    EXPECT_EQ(std::vector<float>(doc.data->Pixels(), doc.data->Pixels() + 37 * 23), before);
}

TEST(WriteFits, RealCardsHaveFourDecimals) {
    Scratch dir;
    CCDFile doc;
    makeDocument(doc);
    doc.header->SetReal("DATAMIN", 12.5, "");
    ASSERT_TRUE(doc.WriteFITS(dir.Path("r.fit"), PixelTypeFloat));
    const std::vector<std::uint8_t> bytes = ReadBytes(dir.Path("r.fit"));
    const std::string text(bytes.begin(), bytes.begin() + 2880 * 2);
    EXPECT_THAT(text, HasSubstr("DATAMIN =              12.5000"));
}

TEST(WriteFits, DocumentWithoutPixelsIsRefused) {
    Scratch dir;
    CCDFile doc;
    doc.header->AddString("FILENAME", "a.jpg", "");
    EXPECT_THROW(doc.WriteFITS(dir.Path("c.fit"), PixelTypeFloat), Exception);
    EXPECT_TRUE(FolderEntries(dir.Folder()).empty());
}

TEST(WriteFits, SbigDocumentWritesAValidFile) {
    Scratch dir;
    CCDFile doc;
    doc.InitDefaultHeader("new.st8", 16, 8);
    for (int i = 0; i < 16 * 8; ++i)
        doc.data->Pixels()[i] = static_cast<float>(i % 50);
    doc.UpdateHeader(true);
    ASSERT_TRUE(doc.WriteFITS(dir.Path("fromsbig.fit"), PixelTypeUInt16));
    expectVerified(dir.Path("fromsbig.fit"));
    const AstropyImage img = AstropyDump(dir.Path("fromsbig.fit"));
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.Find("INSTRUME")->value, "ST-8");
    EXPECT_EQ(img.Find("BUNIT")->value, "electrons");
    EXPECT_EQ(img.Find("CCD-TEMP")->kind, "float");
}

// Every kind of card a file can hold comes back with the same value and the
// same kind after a read and a write, as astropy reads both files.
TEST(WriteFits, CopiedCardsKeepTheirValueAndKind) {
    Scratch dir;
    const std::string source = dir.Path("kinds.fits");
    WriteFitsFixture(source, -32, {3, 2}, ramp(6, 0, 1),
                     {{"OBJECT", "'12345'", "a number in a string"},
                      {"FILTER", "'T'", "a logical in a string"},
                      {"SITE", "'3.25'", ""},
                      {"NOTHING", "''", "empty string"},
                      {"TELESCOP", "'Big one'", ""},
                      {"SNAPS", "42", "an integer"},
                      {"EXPOSURE", "12.5", "a real"},
                      {"GAIN", "1.5E-03", ""},
                      {"FLIPPED", "T", ""},
                      {"DARKSUB", "F", ""},
                      {"CCD-TEMP", "'N/A'", "no sensor"},
                      {"DATE-OBS", "'2012-01-01 10:00:00'", "CFITSIO cannot parse this"},
                      {"DATE-END", "'unknown'", ""},
                      {"DATE", "'2012-01-02T03:04:05'", ""},
                      {"COMMENT", "", "a comment line"},
                      {"HISTORY", "", "a history line"}});
    const AstropyImage before = AstropyDump(source);
    ASSERT_TRUE(before.ok) << before.error;

    CCDFile doc;
    ASSERT_TRUE(doc.ReadFITS(source));
    EXPECT_EQ(card(doc, "OBJECT")->type, atString);
    EXPECT_EQ(card(doc, "SNAPS")->type, atUnknown);
    ASSERT_TRUE(doc.WriteFITS(dir.Path("back.fit"), PixelTypeFloat));
    const AstropyImage after = AstropyDump(dir.Path("back.fit"));
    ASSERT_TRUE(after.ok) << after.error;

    for (const char* k : {"OBJECT", "FILTER", "SITE", "NOTHING", "TELESCOP", "SNAPS", "EXPOSURE", "GAIN",
                          "FLIPPED", "DARKSUB", "CCD-TEMP", "DATE-OBS", "DATE-END", "DATE"}) {
        SCOPED_TRACE(k);
        const AstropyCard* a = before.Find(k);
        const AstropyCard* b = after.Find(k);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr) << "left out of the written file";
        EXPECT_EQ(b->kind, a->kind);
        EXPECT_EQ(b->value, a->value);
        EXPECT_EQ(b->comment, a->comment);
    }
    EXPECT_THAT(after.Commentary("COMMENT"), ::testing::Contains("a comment line"));
    EXPECT_EQ(after.Commentary("HISTORY"), std::vector<std::string>{"a history line"});
}

// Program cards whose text does not convert are written as the text they
// hold instead of stopping the save.
TEST(WriteFits, CardsWhoseTextDoesNotConvertAreWrittenAsText) {
    struct Row {
        const char* keyword;
        AttributeType type;
        const char* value;
        const char* kind;     // as astropy reads it back
        const char* readBack; // its value
    };
    const Row rows[] = {{"CCD-TEMP", atReal, "", "str", ""},
                        {"FOCALLEN", atReal, "N/A", "str", "N/A"},
                        {"APERTURE", atReal, "12.5", "float", "12.5"},
                        {"DARKSUB", atBoolean, "T", "bool", "T"},
                        {"FLATSUB", atBoolean, "yes", "str", "yes"},
                        {"DONE", atBoolean, "1", "bool", "T"}};
    Scratch dir;
    CCDFile doc;
    makeDocument(doc);
    for (const Row& r : rows)
        doc.header->Update(Attribute_t{r.keyword, r.value, "", r.type});
    ASSERT_TRUE(doc.WriteFITS(dir.Path("text.fit"), PixelTypeFloat));
    expectVerified(dir.Path("text.fit"));
    const AstropyImage img = AstropyDump(dir.Path("text.fit"));
    ASSERT_TRUE(img.ok) << img.error;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keyword);
        const AstropyCard* c = img.Find(r.keyword);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, r.kind);
        if (std::string(r.kind) == "float")
            EXPECT_NEAR(std::stod(c->value), std::stod(r.readBack), 1e-9);
        else
            EXPECT_EQ(c->value, r.readBack);
    }
}

// Scaling keys whose text is far too long for a number: the file opens, the
// key is no mark of undefined pixels, and the text stays in the card list
// only as far as it is a number.
TEST(ReadFits, ScalingKeysOfManyDigitsOpenWithoutAborting) {
    struct Row {
        const char* name;
        RawCard card;
    };
    const Row rows[] = {{"blank_29_digits", {"BLANK", std::string(29, '1'), ""}},
                        {"blank_60_digits", {"BLANK", std::string(60, '7'), ""}},
                        {"bzero_60_digits", {"BZERO", std::string(60, '1'), ""}},
                        {"bscale_long_fraction", {"BSCALE", "1." + std::string(60, '0'), ""}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Scratch dir;
        const std::string path = dir.Path("long.fits");
        WriteFitsFixture(path, 16, {3, 2}, {0, 1, 2, 3, 4, 5}, {r.card});
        CCDFile doc;
        try {
            if (doc.ReadFITS(path)) {
                ASSERT_NE(doc.data->Pixels(), nullptr);
                for (int i = 0; i < 6; ++i)
                    EXPECT_FALSE(std::isnan(doc.data->Pixels()[i])) << "pixel " << i;
            }
        } catch (const Exception& e) {
            // Refusing is as good as reading, as long as it says why.
            EXPECT_THAT(e.Message(), HasSubstr(path));
        }
    }
}

// Files whose image is not in the primary array (a tile-compressed image, a
// table, an image in an extension) get their own refusal, after the name.
TEST(ReadFits, ImagesOutsideThePrimaryArrayAreRefusedWithTheirReason) {
    Scratch dir;
    const std::vector<float> px(64, 3.0f);
    long axes[2] = {8, 8};
    struct Row {
        const char* name;
        std::string create; // the name handed to CFITSIO
    };
    const Row rows[] = {{"tile_compressed", dir.Path("tiles.fits") + "[compress]"},
                        {"image_in_extension", dir.Path("ext.fits")},
                        {"table_only", dir.Path("table.fits")}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fitsfile* f = nullptr;
        int status = 0;
        fits_create_file(&f, r.create.c_str(), &status);
        const std::string name(r.name);
        if (name == "tile_compressed") {
            fits_create_img(f, FLOAT_IMG, 2, axes, &status);
            fits_write_img(f, TFLOAT, 1, 64, const_cast<float*>(px.data()), &status);
        } else if (name == "image_in_extension") {
            fits_create_img(f, BYTE_IMG, 0, nullptr, &status);
            fits_create_img(f, FLOAT_IMG, 2, axes, &status);
            fits_write_img(f, TFLOAT, 1, 64, const_cast<float*>(px.data()), &status);
        } else {
            char* ttype[] = {const_cast<char*>("X")};
            char* tform[] = {const_cast<char*>("1E")};
            fits_create_tbl(f, BINARY_TBL, 0, 1, ttype, tform, nullptr, "T", &status);
        }
        fits_close_file(f, &status);
        ASSERT_EQ(status, 0);
        const std::string path = r.create.substr(0, r.create.find('['));
        CCDFile doc;
        try {
            doc.ReadFITS(path);
            ADD_FAILURE() << "read as an image";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Cannot read the FITS file \"" + path +
                                       "\": The FITS primary data array must contain two dimensions (NAXIS=2).");
        }
    }
}

// A long text under a keyword longer than eight characters (typed into the
// header window) cannot take CONTINUE cards; it is written as one card cut
// to fit, and the save succeeds.
TEST(WriteFits, LongTextUnderALongKeywordIsCutToOneCard) {
    Scratch dir;
    CCDFile doc;
    makeDocument(doc);
    doc.header->AddString("OBSERVATORYNAME", std::string(120, 'x'), "where");
    ASSERT_TRUE(doc.WriteFITS(dir.Path("long.fit"), PixelTypeFloat));
    const AstropyImage img = AstropyDump(dir.Path("long.fit"));
    ASSERT_TRUE(img.ok) << img.error;
    const AstropyCard* c = img.Find("OBSERVATORYNAME");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, "str");
    EXPECT_THAT(c->value, ::testing::StartsWith("xxxxxxxxxx"));
    EXPECT_LT(c->value.size(), 80u);
}
