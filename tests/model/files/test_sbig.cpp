// SBIG camera files: the tolerant header reader, raw and row-compressed
// pixels with their bounds, and the version-3 writer byte for byte.
#include "files_support.h"

#include "CCDFile.h"
#include "CCDSbig.h"
#include "Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace files_test;
using ::testing::HasSubstr;

namespace {

// A header block: the lines, the end block, zeros up to 2048 bytes.
std::string headerBlock(const std::vector<std::string>& lines, const std::string& eol = "\n\r") {
    std::string t;
    for (const auto& l : lines)
        t += l + eol;
    t += "End" + eol + "\x1a";
    t.resize(SbigHeaderSize, '\0');
    return t;
}

std::string le16(std::uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string rawPixels(const std::vector<std::uint16_t>& v) {
    std::string s;
    for (auto p : v)
        s += le16(p);
    return s;
}

std::vector<std::string> basicLines(const std::string& first = "ST-8 Image") {
    return {first,
            "File_version = 3",
            "Data_version = 1",
            "Exposure = 500",
            "Focal_length = 20.0000",
            "Aperture = 12.5000",
            "Response_factor = 1.0000",
            "Note = first light",
            "Background = 100",
            "Range = 900",
            "Height = 2",
            "Width = 3",
            "Date = 12/31/99",
            "Time = 10:20:30",
            "Exposure_state = 0",
            "Temperature = -10.0000",
            "Number_exposures = 1",
            "Each_exposure = 250",
            "History = 0",
            "Observer = Ann",
            "X_pixel_size = 0.0090",
            "Y_pixel_size = 0.0091",
            "Pedestal = 100",
            "E_gain = 2.30",
            "User_1 = u1",
            "User_2 = u2",
            "User_3 = u3",
            "User_4 = u4",
            "Filter = R",
            "Readout_mode = 1",
            "Track_time = 150",
            "Sat_level = 4095"};
}

const std::string kPixels = rawPixels({100, 200, 300, 400, 500, 4095});

std::vector<std::string> with(std::vector<std::string> lines, const std::string& key,
                              const std::string& line) {
    for (auto& l : lines)
        if (l.rfind(key + " =", 0) == 0) {
            l = line;
            return lines;
        }
    lines.push_back(line);
    return lines;
}

std::vector<std::string> without(std::vector<std::string> lines, const std::string& key) {
    std::erase_if(lines, [&](const std::string& l) { return l.rfind(key + " =", 0) == 0; });
    return lines;
}

std::string value(const CCDFile& doc, const char* keyword) {
    const Attribute_t* c = doc.header->Find(keyword);
    return c ? c->value : "<missing>";
}

} // namespace

// ------------------------------------------------------------ header text

TEST(SbigHeaderLines, ChunksOfNinetyNineCharactersEachLoseTheirLastOne) {
    const std::vector<std::string> lines =
        SbigHeaderLines("Width = 3\nshort\n" + std::string(120, 'x') + "\nlast");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Width=3");
    EXPECT_EQ(lines[1], "short");
    EXPECT_EQ(lines[2], std::string(98, 'x'));
    EXPECT_EQ(lines[3], std::string(21, 'x'));
    EXPECT_EQ(lines[4], "las"); // no line feed: a real character goes
    EXPECT_EQ(SbigValue(lines, "WIDTH"), "3");
    EXPECT_EQ(SbigValue(lines, "short"), "");
}

TEST(SbigRead, AFileWithEveryKeyGivesTheCardsInOrder) {
    Scratch dir;
    const std::string path = dir.Path("frame.st8");
    WriteBytes(path, headerBlock(basicLines()) + kPixels);
    CCDFile doc;
    ASSERT_TRUE(doc.ReadSBIG(path));
    const std::vector<std::string> order = {
        "INSTRUME", "COMPRESS", "NAXIS2",   "NAXIS1",   "BACKGRND", "RANGE",    "PEDESTAL",
        "SATLEVEL", "FILEVER",  "DATAVER",  "EXPTIME",  "FOCALLEN", "APERTURE", "RESPONSE",
        "NOTE",     "EXPSTATE", "CCD-TEMP", "SNAPSHOT", "EACHSNAP", "SBIGHIST", "SBIGDATE",
        "SBIGTIME", "DATE-OBS", "OBSERVER", "XPIXSZ",   "YPIXSZ",   "E-GAIN",   "USER-1",
        "USER-2",   "USER-3",   "USER-4",   "FILTER",   "READMODE", "TRAKTIME", "BITPIX",
        "BSCALE",   "BUNIT",    "BZERO",    "NAXIS",    "FILENAME", "DATAMIN",  "DATAMAX"};
    std::vector<std::string> keys;
    for (const auto& c : doc.header->cards)
        keys.push_back(c->keyword);
    EXPECT_EQ(keys, order);
    EXPECT_EQ(doc.fileType, cftSBIG3);
    EXPECT_EQ(doc.GetDocumentType(), 7);
    EXPECT_FALSE(doc.header->modified);

    struct Row {
        const char* keyword;
        const char* value;
        AttributeType type;
        const char* comment;
    };
    for (const Row& r : {Row{"INSTRUME", "ST-8", atString, ""}, Row{"COMPRESS", "0", atBoolean, ""},
                         Row{"NAXIS2", "2", atInteger, ""}, // the refresh empties the comment
                         Row{"EXPTIME", "5", atReal, "Exposure duration in seconds"},
                         Row{"FOCALLEN", "20.0000", atReal, "Focal length of telescope in inches"},
                         Row{"APERTURE", "12.5000", atReal, "Telescope aperture in square-inches"},
                         Row{"NOTE", "first light", atString, ""},
                         Row{"CCD-TEMP", "-10.0000", atReal, "Temperature in degrees C at end of exposure"},
                         Row{"EACHSNAP", "2.5", atReal, "seconds"}, Row{"SBIGDATE", "12/31/99", atString, ""},
                         Row{"DATE-OBS", "1999-12-31T10:20:30", atString, ""},
                         Row{"XPIXSZ", "0.0090", atReal, "Width in millimeters of the pixels in the image"},
                         Row{"TRAKTIME", "1.5", atReal, "seconds"}, Row{"READMODE", "1", atInteger, ""},
                         Row{"BUNIT", "electrons", atString, ""}, Row{"BZERO", "32768", atReal, ""},
                         Row{"FILENAME", "frame.st8", atString, ""},
                         // Sat_level 4095 is overwritten by the refresh with the data maximum.
                         Row{"SATLEVEL", "4095", atReal, ""}, Row{"DATAMIN", "100", atReal, ""}}) {
        SCOPED_TRACE(r.keyword);
        const Attribute_t* c = doc.header->Find(r.keyword);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->value, r.value);
        EXPECT_EQ(c->type, r.type);
        EXPECT_EQ(c->comment, r.comment);
    }
    EXPECT_EQ(doc.obsTime.year, 1999);
    EXPECT_EQ(doc.obsTime.hour, 10);
    ASSERT_EQ(doc.data->Width(), 3);
    ASSERT_EQ(doc.data->Height(), 2);
    const float expected[] = {100, 200, 300, 400, 500, 4095};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(doc.data->Pixels()[i], expected[i]);
}

struct HeaderCase {
    const char* name;
    std::vector<std::string> lines;
    std::string eol;
    bool reads;
    const char* keyword; // card to check when it reads
    std::string value;
};

class SbigHeaderRules : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(SbigHeaderRules, ReadsAsTheTolerantRulesSay) {
    const HeaderCase& c = GetParam();
    Scratch dir;
    const std::string path = dir.Path("h.st7");
    WriteBytes(path, headerBlock(c.lines, c.eol) + kPixels);
    CCDFile doc;
    bool read = false;
    try {
        read = doc.ReadSBIG(path);
    } catch (const Exception& e) {
        // A header that reads but pixels that do not fit it say so.
        EXPECT_THAT(e.Message(), HasSubstr("Cannot read the SBIG file"));
    }
    ASSERT_EQ(read, c.reads);
    if (c.reads && c.keyword) {
        EXPECT_EQ(value(doc, c.keyword), c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SbigHeaderRules,
    ::testing::Values(
        HeaderCase{"lf_cr", basicLines(), "\n\r", true, "OBSERVER", "Ann"},
        HeaderCase{"cr_lf", basicLines(), "\r\n", true, "OBSERVER", "Ann"},
        HeaderCase{"lf", basicLines(), "\n", true, "OBSERVER", "Ann"},
        HeaderCase{"capital_key", with(basicLines(), "Width", "WIDTH = 3"), "\n\r", true, "NAXIS1", "3"},
        HeaderCase{"no_spaces", with(basicLines(), "Observer", "Observer=Bob"), "\n\r", true, "OBSERVER",
                   "Bob"},
        HeaderCase{"first_line_wins", with(basicLines(), "Zzz", "observer = Cy"), "\n\r", true, "OBSERVER",
                   "Ann"},
        HeaderCase{"exposure_hundredths", with(basicLines(), "Exposure", "Exposure = -200"), "\n\r", true,
                   "EXPTIME", "-2"},
        HeaderCase{"exposure_fraction", with(basicLines(), "Exposure", "Exposure = 1.5"), "\n\r", false,
                   nullptr, ""},
        HeaderCase{"exposure_empty", with(basicLines(), "Exposure", "Exposure = "), "\n\r", false, nullptr,
                   ""},
        HeaderCase{"exposure_missing", without(basicLines(), "Exposure"), "\n\r", false, nullptr, ""},
        HeaderCase{"each_exposure_letters", with(basicLines(), "Each_exposure", "Each_exposure = ab"), "\n\r",
                   false, nullptr, ""},
        HeaderCase{"aperature_fallback",
                   with(with(basicLines(), "Aperture", "Aperture = "), "Aperature", "Aperature = 4.0"),
                   "\n\r", true, "APERTURE", "4.0"},
        HeaderCase{"aperture_wins", with(basicLines(), "Aperature", "Aperature = 4.0"), "\n\r", true,
                   "APERTURE", "12.5000"},
        HeaderCase{"response_fallback",
                   with(without(basicLines(), "Response_factor"), "Response", "Response = 0.7"), "\n\r", true,
                   "RESPONSE", "0.7"},
        HeaderCase{"version_2_ignores_v3_keys", with(basicLines(), "File_version", "File_version = 2"),
                   "\n\r", true, "XPIXSZ", "<missing>"},
        HeaderCase{"no_version_ignores_v3_keys", without(basicLines(), "File_version"), "\n\r", true,
                   "FILTER", "<missing>"},
        HeaderCase{"track_time_empty", with(basicLines(), "Track_time", "Track_time = "), "\n\r", true,
                   "TRAKTIME", "0"},
        HeaderCase{"focal_length_missing", without(basicLines(), "Focal_length"), "\n\r", true, "FOCALLEN",
                   ""},
        // announces compressed data, but the raw pixels are no rows
        HeaderCase{"compressed_camera", basicLines("ST-7 Compressed Image"), "\n\r", false, nullptr, ""},
        HeaderCase{"small_letters", basicLines("st-7 compressed image"), "\n\r", false, nullptr, ""},
        HeaderCase{"long_line_cut", with(basicLines(), "Note", "Note = " + std::string(113, 'n')), "\n\r",
                   true, "NOTE",
                   std::string(91, 'n')}, // the first 99-character chunk less its last character
        HeaderCase{"no_date", without(without(basicLines(), "Date"), "Time"), "\n\r", true, "DATE-OBS",
                   "2000-00-00T00:00:00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SbigRead, VersionTwoGivesFileTypeTwo) {
    Scratch dir;
    WriteBytes(dir.Path("v2.st7"),
               headerBlock(with(basicLines(), "File_version", "File_version = 2")) + kPixels);
    CCDFile doc;
    ASSERT_TRUE(doc.ReadSBIG(dir.Path("v2.st7")));
    EXPECT_EQ(doc.fileType, cftSBIG2);
    EXPECT_EQ(doc.GetDocumentType(), 7);
}

TEST(SbigRead, TrackTimeOfLettersIsAConversionError) {
    Scratch dir;
    WriteBytes(dir.Path("t.st7"),
               headerBlock(with(basicLines(), "Track_time", "Track_time = soon")) + kPixels);
    CCDFile doc;
    EXPECT_THROW(doc.ReadSBIG(dir.Path("t.st7")), EConvertError);
}

TEST(SbigRead, CompressedCameraLine) {
    Scratch dir;
    // Two rows of three: one compressed, one stored raw.
    const std::string rows = le16(4) + le16(100) + "\x05\xFE" + le16(6) + rawPixels({7, 8, 9});
    WriteBytes(dir.Path("c.st7"), headerBlock(basicLines("ST-7 Compressed Image")) + rows);
    CCDFile doc;
    ASSERT_TRUE(doc.ReadSBIG(dir.Path("c.st7")));
    EXPECT_EQ(value(doc, "INSTRUME"), "ST-7");
    EXPECT_EQ(value(doc, "COMPRESS"), "1");
    const float expected[] = {100, 105, 103, 7, 8, 9};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(doc.data->Pixels()[i], expected[i]) << "pixel " << i;
}

// ------------------------------------------------------ the pixel decoder

struct DecodeCase {
    const char* name;
    std::string bytes;
    int width, height;
    bool compressed;
    bool ok;
    std::vector<float> pixels; // when ok; unset pixels stay -1
};

class SbigDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SbigDecode, DecodesWithinItsData) {
    const DecodeCase& c = GetParam();
    std::vector<float> out(static_cast<std::size_t>(c.width * c.height), -1.0f);
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    ASSERT_EQ(DecodeSbigPixels(data, c.bytes.size(), c.width, c.height, c.compressed, out.data()), c.ok);
    if (c.ok) {
        EXPECT_EQ(out, c.pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SbigDecode,
    ::testing::Values(
        // 100, then +5, -2 and the absolute 10000: length word 7.
        DecodeCase{"example",
                   le16(7) + le16(100) + "\x05\xFE\x80" + le16(10000),
                   4,
                   1,
                   true,
                   true,
                   {100, 105, 103, 10000}},
        DecodeCase{"wraps", le16(4) + le16(1) + "\xFE\x02", 3, 1, true, true, {1, 65535, 1}},
        DecodeCase{"raw_row", le16(6) + rawPixels({1, 2, 3}), 3, 1, true, true, {1, 2, 3}},
        DecodeCase{"raw_row_longer_skips_the_rest",
                   le16(8) + rawPixels({1, 2, 3, 99}) + le16(6) + rawPixels({4, 5, 6}),
                   3,
                   2,
                   true,
                   true,
                   {1, 2, 3, 4, 5, 6}},
        // The absolute code runs past the length; the next row starts after it.
        DecodeCase{"code_past_length",
                   le16(4) + le16(9) + "\x80" + le16(8) + le16(6) + rawPixels({1, 2, 3}),
                   3,
                   2,
                   true,
                   true,
                   {9, 8, -1, 1, 2, 3}},
        DecodeCase{"uncompressed", rawPixels({1, 2, 3, 4}), 2, 2, false, true, {1, 2, 3, 4}},
        DecodeCase{"uncompressed_short", rawPixels({1, 2, 3}) + "\x04", 2, 2, false, false, {}},
        DecodeCase{"no_length_word", le16(6) + rawPixels({1, 2, 3}) + "\x06", 3, 2, true, false, {}},
        DecodeCase{"no_first_pixel", le16(4) + "\x01", 3, 1, true, false, {}},
        DecodeCase{"no_code", le16(4) + le16(1), 3, 1, true, false, {}},
        DecodeCase{"absolute_code_cut", le16(4) + le16(1) + "\x80\x01", 3, 1, true, false, {}},
        DecodeCase{"more_pixels_than_the_row", le16(5) + le16(1) + "\x01\x01\x01", 3, 1, true, false, {}},
        DecodeCase{"raw_row_past_the_end", le16(6) + rawPixels({1, 2}), 3, 1, true, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------ malformed files

struct MalformedCase {
    const char* name;
    std::string bytes;
};

class SbigMalformed : public ::testing::TestWithParam<MalformedCase> {};

// No SBIG header: false, so the detection goes on. An SBIG header with bad
// pixel data: an exception that names the file and the reason.
TEST_P(SbigMalformed, FailsCleanly) {
    Scratch dir;
    const std::string path = dir.Path("bad.st7");
    WriteBytes(path, GetParam().bytes);
    CCDFile doc;
    if (GetParam().bytes.empty()) {
        EXPECT_FALSE(doc.ReadSBIG(path));
        return;
    }
    try {
        doc.ReadSBIG(path);
        ADD_FAILURE() << "damaged pixels read as success";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr(path));
        EXPECT_THAT(e.Message(), HasSubstr("Cannot read the SBIG file"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SbigMalformed,
    ::testing::Values(
        MalformedCase{"empty", ""},
        MalformedCase{"header_cut_short", headerBlock(basicLines()).substr(0, 700)},
        MalformedCase{"no_pixels", headerBlock(basicLines())},
        MalformedCase{"pixels_one_byte_short",
                      headerBlock(basicLines()) + kPixels.substr(0, kPixels.size() - 1)},
        MalformedCase{"lying_size", headerBlock(with(with(basicLines(), "Width", "Width = 20000"), "Height",
                                                     "Height = 20000")) +
                                        kPixels},
        MalformedCase{"compressed_row_past_the_end",
                      headerBlock(basicLines("ST-7 Compressed Image")) + le16(5) + le16(100) + "\x05"},
        MalformedCase{"compressed_row_past_the_row", headerBlock(basicLines("ST-7 Compressed Image")) +
                                                         le16(5) + le16(1) + "\x01\x01\x01" + le16(6) +
                                                         rawPixels({1, 2, 3})}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the end-of-text byte the text runs to the end of the header
// block, never into the pixels.
TEST(SbigRead, HeaderWithoutTheEndMarkReadsToTheEndOfTheBlock) {
    for (const char pad : {' ', '\0'}) {
        SCOPED_TRACE(pad == ' ' ? "blank padding" : "zero padding");
        Scratch dir;
        std::string t;
        for (const auto& l : basicLines())
            t += l + "\n\r";
        t.resize(SbigHeaderSize, pad);
        // Pixel bytes that would read as a header line if the text ran on.
        const std::string pixels = "Width=9\n" + std::string(kPixels.size() - 8, '\x01');
        WriteBytes(dir.Path("noend.st8"), t + pixels);
        CCDFile doc;
        ASSERT_TRUE(doc.ReadSBIG(dir.Path("noend.st8")));
        EXPECT_EQ(doc.data->Width(), 3);
        EXPECT_EQ(doc.data->Height(), 2);
        EXPECT_EQ(value(doc, "OBSERVER"), "Ann");
        EXPECT_EQ(value(doc, "READMODE"), "1"); // from the last line of the text
    }
}

TEST(SbigRead, SizesOutOfRangeRaiseTheLimitError) {
    Scratch dir;
    for (const char* width : {"Width = 0", "Width = 20481", "Width = abc", "Width = -3"}) {
        SCOPED_TRACE(width);
        WriteBytes(dir.Path("s.st7"), headerBlock(with(basicLines(), "Width", width)) + kPixels);
        CCDFile doc;
        try {
            doc.ReadSBIG(dir.Path("s.st7"));
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Image width or height exceeds program limits.");
        }
    }
}

// ---------------------------------------------------------------- writing

namespace {

std::vector<std::string> expectedLines(const std::string& first) {
    return {first + " Image",
            "File_version = 3",
            "Data_version = 1",
            "Exposure = 500",
            "Focal_length = 0.0000",
            "Aperture = 0.0000",
            "Response_factor = 0.0000",
            "Note = hello",
            "Background = 12",
            "Range = 40",
            "Height = 2",
            "Width = 3",
            "Date = ",
            "Time = ",
            "Exposure_state = 0",
            "Temperature = -12.2500",
            "Number_exposures = 0",
            "Each_exposure = 25",
            "History = ",
            "Observer = ",
            "X_pixel_size = 1.0000",
            "Y_pixel_size = 1.0000",
            "Pedestal = 0",
            "E_gain = 1.50",
            "User_1 = ",
            "User_2 = ",
            "User_3 = ",
            "User_4 = ",
            "Filter = ",
            "Readout_mode = 0",
            "Track_time = 0",
            "Sat_level = 65535"};
}

void makeSbigDocument(CCDFile& doc) {
    doc.InitDefaultHeader("x.st8", 3, 2);
    const float px[] = {0, 10, 20, 30, 40, 50};
    std::memcpy(doc.data->Pixels(), px, sizeof px);
    doc.UpdateHeader(false);
    CCDHeader& h = *doc.header;
    h.SetReal("EXPTIME", 5, "");
    h.SetString("NOTE", "hello", "");
    h.SetReal("BACKGRND", 12.5, "");
    h.SetReal("RANGE", 40, "");
    h.SetReal("CCD-TEMP", -12.25, "");
    h.SetReal("EACHSNAP", 0.25, "");
    h.SetReal("E-GAIN", 1.5, "");
}

} // namespace

TEST(SbigWrite, VersionThreeFileByteForByte) {
    Scratch dir;
    CCDFile doc;
    makeSbigDocument(doc);
    ASSERT_TRUE(doc.WriteSBIG(dir.Path("x.st7"), "ST-7"));
    std::string expected =
        headerBlock(expectedLines("ST-7")) + rawPixels({0, 13107, 26214, 39321, 52428, 65535});
    const std::vector<std::uint8_t> bytes = ReadBytes(dir.Path("x.st7"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(SbigWrite, FirstLineFromTheModelOrTheInstrumentCard) {
    struct Row {
        const char* instrument; // null: no card
        const char* model;
        const char* first;
    };
    Scratch dir;
    for (const Row& r :
         {Row{nullptr, "", "ST-8 Image"}, Row{nullptr, "ST-9", "ST-9 Image"}, Row{"ST-7", "", "ST-7 Image"},
          Row{"ST-7", "STV", "STV Image"}, Row{nullptr, "bad\nmodel\x1a", "badmodel Image"}}) {
        SCOPED_TRACE(r.first);
        CCDFile doc;
        doc.InitMinimalHeader("a.fit", 2, 2);
        if (r.instrument) doc.header->AddString("INSTRUME", r.instrument, "");
        ASSERT_TRUE(doc.WriteSBIG(dir.Path("m.st8"), r.model));
        const std::vector<std::uint8_t> bytes = ReadBytes(dir.Path("m.st8"));
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.substr(0, text.find('\n')), r.first);
    }
}

TEST(SbigWrite, DocumentFromFitsGetsTheDefaults) {
    Scratch dir;
    CCDFile doc;
    doc.InitMinimalHeader("a.fit", 4, 3);
    ASSERT_TRUE(doc.WriteSBIG(dir.Path("f.st8"), ""));
    const std::vector<std::uint8_t> bytes = ReadBytes(dir.Path("f.st8"));
    const std::vector<std::string> lines =
        SbigHeaderLines(std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0x1A)));
    for (const char* key :
         {"Note", "Date", "Time", "History", "Observer", "User_1", "User_2", "User_3", "User_4", "Filter"})
        EXPECT_EQ(SbigValue(lines, key), "-") << key;
    EXPECT_EQ(SbigValue(lines, "Exposure"), "0");
    EXPECT_EQ(SbigValue(lines, "Sat_level"), "65535");
    EXPECT_EQ(SbigValue(lines, "Number_exposures"), "1");
    EXPECT_EQ(SbigValue(lines, "Width"), "4");
    EXPECT_EQ(SbigValue(lines, "Height"), "3");
}

TEST(SbigWrite, RoundedValuesTieToEven) {
    struct Row {
        double background;
        const char* text;
    };
    Scratch dir;
    for (const Row& r :
         {Row{12.5, "12"}, Row{13.5, "14"}, Row{-2.5, "-2"}, Row{2.4999, "2"}, Row{-0.4, "0"}}) {
        CCDFile doc;
        makeSbigDocument(doc);
        doc.header->SetReal("BACKGRND", r.background, "");
        ASSERT_TRUE(doc.WriteSBIG(dir.Path("r.st8"), ""));
        const std::vector<std::uint8_t> bytes = ReadBytes(dir.Path("r.st8"));
        const auto lines =
            SbigHeaderLines(std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0x1A)));
        EXPECT_EQ(SbigValue(lines, "Background"), r.text) << r.background;
    }
}

TEST(SbigWrite, ReadsBackAsVersionThreeWithScaledPixels) {
    Scratch dir;
    CCDFile doc;
    makeSbigDocument(doc);
    ASSERT_TRUE(doc.WriteSBIG(dir.Path("rt.st8"), ""));
    CCDFile back;
    ASSERT_TRUE(back.ReadSBIG(dir.Path("rt.st8")));
    EXPECT_EQ(back.fileType, cftSBIG3);
    for (const char* k : {"XPIXSZ", "YPIXSZ", "E-GAIN", "USER-1", "USER-4", "FILTER", "READMODE", "TRAKTIME"})
        EXPECT_NE(back.header->Find(k), nullptr) << k;
    EXPECT_EQ(value(back, "EXPTIME"), "5");
    EXPECT_EQ(value(back, "NOTE"), "hello");
    EXPECT_EQ(back.data->min, 0.0f);
    EXPECT_EQ(back.data->max, 65535.0f);
    EXPECT_EQ(back.data->Pixels()[1], 13107.0f);
}

TEST(SbigWrite, LongTextsNeverOverrunTheHeader) {
    Scratch dir;
    CCDFile doc;
    makeSbigDocument(doc);
    doc.header->SetString("NOTE", std::string(5000, 'n'), "");
    for (const char* k : {"USER-1", "USER-2", "USER-3", "USER-4", "SBIGHIST", "OBSERVER", "FILTER"})
        doc.header->SetString(k, std::string(300, 'u'), "");
    ASSERT_TRUE(doc.WriteSBIG(dir.Path("long.st8"), std::string(200, 'M')));
    const std::vector<std::uint8_t> bytes = ReadBytes(dir.Path("long.st8"));
    ASSERT_EQ(bytes.size(), SbigHeaderSize + 12);
    const auto end = std::find(bytes.begin(), bytes.begin() + SbigHeaderSize, 0x1A);
    ASSERT_NE(end, bytes.begin() + SbigHeaderSize) << "no end mark inside the header";
    const std::string text(bytes.begin(), end);
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 2)
        EXPECT_LE(lf - start, 98u) << text.substr(start, 20);

    CCDFile back;
    ASSERT_TRUE(back.ReadSBIG(dir.Path("long.st8")));
    EXPECT_EQ(value(back, "EXPTIME"), "5");
    EXPECT_EQ(value(back, "SATLEVEL"), "65535");
    EXPECT_EQ(back.data->Pixels()[5], 65535.0f);
    EXPECT_THAT(value(back, "NOTE"), ::testing::StartsWith("nnnnnnnnnn"));
}

// A numeric card whose text is no number (an SBIG file without
// "Focal_length") is written as its text; only a value too long for its line
// stops the save, before any file is touched.
TEST(SbigWrite, NumericCardsThatDoNotConvertAreWrittenAsText) {
    Scratch dir;
    struct Row {
        const char* name;
        const char* keyword;
        std::string value;
        const char* key;  // the line written
        const char* line; // its value
    };
    for (const Row& r : {Row{"empty_focal_length", "FOCALLEN", "", "Focal_length", ""},
                         Row{"letters", "APERTURE", "wide", "Aperture", "wide"},
                         Row{"empty_temperature", "CCD-TEMP", "", "Temperature", ""},
                         Row{"rounded", "BACKGRND", "N/A", "Background", "N/A"},
                         Row{"hundredths", "EXPTIME", "?", "Exposure", "?"}}) {
        SCOPED_TRACE(r.name);
        CCDFile doc;
        makeSbigDocument(doc);
        doc.header->Update(Attribute_t{r.keyword, r.value, "", atReal});
        ASSERT_TRUE(doc.WriteSBIG(dir.Path("out.st8"), ""));
        const std::vector<std::uint8_t> bytes = ReadBytes(dir.Path("out.st8"));
        const auto lines =
            SbigHeaderLines(std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0x1A)));
        EXPECT_EQ(SbigValue(lines, r.key), r.line);
        EXPECT_EQ(SbigValue(lines, "Width"), "3");
    }
    // Reading a file without "Focal_length" and "Temperature" and saving it
    // again works in both gray formats.
    WriteBytes(dir.Path("sparse.st8"),
               headerBlock(without(without(basicLines(), "Focal_length"), "Temperature")) + kPixels);
    CCDFile sparse;
    ASSERT_TRUE(sparse.ReadSBIG(dir.Path("sparse.st8")));
    EXPECT_TRUE(sparse.WriteSBIG(dir.Path("again.st8"), ""));
    EXPECT_TRUE(sparse.WriteFITS(dir.Path("again.fit"), PixelTypeFloat));
    const AstropyImage img = AstropyDump(dir.Path("again.fit"));
    ASSERT_TRUE(img.ok) << img.error;
    ASSERT_NE(img.Find("FOCALLEN"), nullptr);
    EXPECT_EQ(img.Find("FOCALLEN")->kind, "str");

    WriteBytes(dir.Path("keep.st8"), std::string("old content"));
    CCDFile huge;
    makeSbigDocument(huge);
    huge.header->SetReal("FOCALLEN", 1e300, "");
    EXPECT_THROW(huge.WriteSBIG(dir.Path("keep.st8"), ""), Exception);
    const std::vector<std::uint8_t> kept = ReadBytes(dir.Path("keep.st8"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old content");
    EXPECT_EQ(FolderEntries(dir.Folder()),
              (std::vector<std::string>{"again.fit", "again.st8", "keep.st8", "out.st8", "sparse.st8"}));
}

TEST(SbigWrite, UnwritableFolderIsAnException) {
    Scratch dir;
    CCDFile doc;
    makeSbigDocument(doc);
    EXPECT_THROW(doc.WriteSBIG(dir.Path("missing/x.st8"), ""), Exception);
}

// An SBIG frame saved as FITS is a valid FITS file, with or without a date.
TEST(SbigToFits, WritesAVerifiedFile) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        const char* dateObs; // null: no valid date to write
    };
    Scratch dir;
    for (const Row& r : {Row{"dated", basicLines(), "1999-12-31T10:20:30"},
                         Row{"undated", without(without(basicLines(), "Date"), "Time"), nullptr}}) {
        SCOPED_TRACE(r.name);
        WriteBytes(dir.Path("in.st8"), headerBlock(r.lines) + kPixels);
        CCDFile doc;
        ASSERT_TRUE(doc.ReadSBIG(dir.Path("in.st8")));
        ASSERT_TRUE(doc.WriteFITS(dir.Path("out.fit"), PixelTypeUInt16));
        const Verification v = Fitsverify(dir.Path("out.fit"));
        EXPECT_EQ(v.errors, 0) << v.report;
        const AstropyImage img = AstropyDump(dir.Path("out.fit"));
        ASSERT_TRUE(img.ok) << img.error;
        EXPECT_EQ(img.Find("INSTRUME")->value, "ST-8");
        EXPECT_EQ(img.Find("EXPTIME")->kind, "float");
        const AstropyCard* date = img.Find("DATE-OBS");
        if (r.dateObs) {
            ASSERT_NE(date, nullptr);
            EXPECT_EQ(date->value, r.dateObs);
        } else {
            EXPECT_EQ(date, nullptr);
        }
        ASSERT_EQ(img.pixels.size(), 6u);
        // The camera's counts go out as they are.
        EXPECT_EQ(img.pixels.front(), 100.0);
        EXPECT_EQ(img.pixels.back(), 4095.0);
    }
}
