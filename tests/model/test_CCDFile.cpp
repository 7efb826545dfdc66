#include "CCDFile.h"

#include "Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

namespace {

struct Card {
    const char* keyword;
    AttributeType type;
    const char* value;
    const char* comment;
};

void expectCards(const CCDHeader& h, const std::vector<Card>& want) {
    ASSERT_EQ(h.cards.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const Attribute_t& c = *h.cards[i];
        EXPECT_EQ(c.keyword, want[i].keyword) << "card " << i + 1;
        EXPECT_EQ(c.type, want[i].type) << c.keyword;
        EXPECT_EQ(c.value, want[i].value) << c.keyword;
        EXPECT_EQ(c.comment, want[i].comment) << c.keyword;
    }
}

bool blanks(const WorldCoordinates& w) {
    for (char c : w.coordtype)
        if (c != ' ') return false;
    return true;
}

} // namespace

TEST(CCDFile, NewDocumentIsEmpty) {
    CCDFile f;
    EXPECT_EQ(f.data->image, nullptr);
    EXPECT_TRUE(f.header->cards.empty());
    EXPECT_FALSE(f.header->modified);
    EXPECT_EQ(f.wcs.xrefval, 0.0);
    EXPECT_EQ(f.wcs.rot, 0.0);
    EXPECT_TRUE(blanks(f.wcs));
    EXPECT_EQ(f.obsTime.year, 0);
    EXPECT_EQ(f.obsTime.fraction, 0);
}

TEST(CCDFile, DefaultHeaderOfANewSbigImage) {
    CCDFile f;
    f.InitDefaultHeader("new.st8", 100, 50);
    expectCards(*f.header, {
                               {"INSTRUME", atString, "ST-8", ""},
                               {"COMPRESS", atBoolean, "0", ""},
                               {"NAXIS2", atInteger, "50", ""},
                               {"NAXIS1", atInteger, "100", ""},
                               {"BACKGRND", atReal, "0", ""},
                               {"RANGE", atReal, "0", ""},
                               {"PEDESTAL", atReal, "0", ""},
                               {"SATLEVEL", atReal, "0", ""},
                               {"FILEVER", atInteger, "3", ""},
                               {"DATAVER", atInteger, "1", ""},
                               {"EXPTIME", atReal, "0", "Exposure duration in seconds"},
                               {"FOCALLEN", atReal, "0", "Focal length of telescope in inches"},
                               {"APERTURE", atReal, "0", "Telescope aperture in square-inches"},
                               {"RESPONSE", atReal, "0", ""},
                               {"NOTE", atString, "", ""},
                               {"EXPSTATE", atInteger, "0", ""},
                               {"CCD-TEMP", atReal, "0", "Temperature in degrees C at end of exposure"},
                               {"SNAPSHOT", atInteger, "0", ""},
                               {"EACHSNAP", atInteger, "0", ""},
                               {"SBIGHIST", atString, "", ""},
                               {"SBIGDATE", atString, "", ""},
                               {"SBIGTIME", atString, "", ""},
                               {"OBSERVER", atString, "", ""},
                               {"XPIXSZ", atReal, "1", "Width in millimeters of the pixels in the image"},
                               {"YPIXSZ", atReal, "1", "Height in millimeters of the pixels in the image"},
                               {"E-GAIN", atReal, "0", ""},
                               {"USER-1", atString, "", ""},
                               {"USER-2", atString, "", ""},
                               {"USER-3", atString, "", ""},
                               {"USER-4", atString, "", ""},
                               {"FILTER", atString, "", ""},
                               {"READMODE", atInteger, "0", ""},
                               {"TRAKTIME", atInteger, "0", ""},
                               {"BITPIX", atInteger, "16", ""},
                               {"BSCALE", atReal, "1", ""},
                               {"BUNIT", atString, "electrons", ""},
                               {"BZERO", atReal, "32768", ""},
                               {"NAXIS", atInteger, "2", ""},
                               {"FILENAME", atString, "new.st8", ""},
                               {"DATAMIN", atReal, "0", ""},
                               {"DATAMAX", atReal, "0", ""},
                           });
    EXPECT_FALSE(f.header->modified);
    EXPECT_EQ(f.fileType, cftSBIG3);
    EXPECT_EQ(f.data->Width(), 100);
    EXPECT_EQ(f.data->Height(), 50);
    EXPECT_EQ(f.data->GetPixel(99, 49), 0.0f);
}

TEST(CCDFile, MinimalHeaderOfANewFitsImage) {
    CCDFile f;
    f.fileType = cftFITS;
    f.InitMinimalHeader("new.fts", 8, 4);
    expectCards(*f.header, {
                               {"SIMPLE", atBoolean, "1", ""},
                               {"BITPIX", atInteger, "-32", ""},
                               {"NAXIS", atInteger, "2", ""},
                               {"NAXIS1", atInteger, "8", ""},
                               {"NAXIS2", atInteger, "4", ""},
                               {"FILENAME", atString, "new.fts", ""},
                               {"BSCALE", atReal, "1", ""},
                               {"BZERO", atReal, "0", ""},
                               {"DATAMIN", atReal, "0", ""},
                               {"DATAMAX", atReal, "0", ""},
                               {"BACKGRND", atReal, "0", ""},
                               {"RANGE", atReal, "0", ""},
                               {"SATLEVEL", atReal, "0", ""},
                           });
    EXPECT_EQ(f.fileType, cftFITS) << "the FITS-style header leaves the file type";
    EXPECT_FALSE(f.header->modified);
}

TEST(CCDFile, NewImageOutsideTheLimitsKeepsTheCardsAdded) {
    CCDFile f;
    try {
        f.InitMinimalHeader("x.fts", 20481, 10);
        ADD_FAILURE() << "an oversized image was made";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Image width or height exceeds program limits.");
    }
    EXPECT_EQ(f.header->cards.size(), 8u);
    EXPECT_EQ(f.data->image, nullptr);
}

TEST(CCDFile, ParseDateTimePatterns) {
    struct Case {
        const char* keyword;
        const char* value;
        ObservationTime expected; // year, month, day, hour, minute, second, fraction
    } cases[] = {
        {"DATE-OBS", "'2003-01-15T10:20:30'", {2003, 1, 15, 10, 20, 30, 0}},
        {"DATE", "2003-01-15T10:20:30", {2003, 1, 15, 10, 20, 30, 0}},
        {"DATE-OBS", "2003-01-15", {2003, 1, 15, 0, 0, 0, 0}},
        {"DATE-OBS", "01/15/2003", {2003, 1, 15, 0, 0, 0, 0}},
        {"DATE-OBS", "2003/01/15", {2003, 1, 15, 0, 0, 0, 0}},
        {"DATE-OBS", "\"2003/01/15\"", {2003, 1, 15, 0, 0, 0, 0}},
        {"DATE-OBS", "03-01-15T10:20:30.5", {2003, 1, 15, 10, 20, 30, 5}}, // 18th character "."
        {"DATE-OBS", "2003-01-15T10:20:30.5", {2003, 1, 15, 10, 20, 30, 0}},
        {"DATE-OBS", "2003-01-15T10:20", {2003, 1, 15, 10, 20, 0, 0}},
        {"DATE-OBS", "98-12-31T23", {1998, 12, 31, 23, 0, 0, 0}},
        {"DATE-OBS", "2003-1-5", {2000, 0, 0, 0, 0, 0, 0}},
        {"DATE-OBS", "2003/1/5", {2000, 0, 0, 0, 0, 0, 0}},
        {"DATE-OBS", "", {0, 0, 0, 0, 0, 0, 0}},
        {"SBIGDATE", "12/31/99", {1999, 12, 31, 0, 0, 0, 0}},
        {"SBIGDATE", "01/15/03", {2003, 1, 15, 0, 0, 0, 0}},
        {"SBIGDATE", "06/01/60", {60, 6, 1, 0, 0, 0, 0}},
        {"SBIGDATE", "06/01/1999", {1999, 6, 1, 0, 0, 0, 0}},
        {"SBIGTIME", "21:05:59", {2000, 0, 0, 21, 5, 59, 0}},
        {"TIME-OBS", "10:20:30.5", {2000, 0, 0, 10, 20, 30, 5}},
        {"TIME-OBS", "9:05:00", {2000, 0, 0, 9, 5, 0, 0}},
        {"TIME-OBS", "10:20:30", {2000, 0, 0, 10, 20, 30, 0}},
        {"TIME-OBS", "1020", {2000, 0, 0, 0, 0, 0, 0}},
        {"TIME-OBS", "", {0, 0, 0, 0, 0, 0, 0}},
        {"date-obs", "2003-01-15", {2000, 0, 0, 0, 0, 0, 0}},
        {"OBJECT", "2003-01-15", {2000, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CCDFile f;
        f.ParseDateTime(QString::fromUtf8(c.value), QString::fromUtf8(c.keyword));
        const ObservationTime& t = f.obsTime;
        const ObservationTime& e = c.expected;
        EXPECT_EQ(t.year, e.year) << c.keyword << " " << c.value;
        EXPECT_EQ(t.month, e.month) << c.keyword << " " << c.value;
        EXPECT_EQ(t.day, e.day) << c.keyword << " " << c.value;
        EXPECT_EQ(t.hour, e.hour) << c.keyword << " " << c.value;
        EXPECT_EQ(t.minute, e.minute) << c.keyword << " " << c.value;
        EXPECT_EQ(t.second, e.second) << c.keyword << " " << c.value;
        EXPECT_EQ(t.fraction, e.fraction) << c.keyword << " " << c.value;
    }
}

TEST(CCDFile, DateAndTimeCombineAcrossCalls) {
    CCDFile f;
    f.ParseDateTime("12/31/02", "SBIGDATE");
    f.ParseDateTime("23:59:58", "SBIGTIME");
    EXPECT_EQ(f.obsTime.year, 2002);
    EXPECT_EQ(f.obsTime.month, 12);
    EXPECT_EQ(f.obsTime.day, 31);
    EXPECT_EQ(f.obsTime.hour, 23);
    EXPECT_EQ(f.obsTime.second, 58);
    f.ParseDateTime("", "DATE-OBS"); // ends at once
    EXPECT_EQ(f.obsTime.year, 2002);
}

TEST(CCDFile, OpenRefusesKindsItDoesNotRead) {
    for (int t : {1, 5, 6, 7, 14, -1, 100}) {
        CCDFile f;
        EXPECT_FALSE(f.Open("/nonexistent/file", static_cast<CCDFileType>(t))) << t;
        EXPECT_TRUE(f.header->cards.empty());
    }
}

TEST(CCDFile, DocumentTypeCodes) {
    struct Case {
        int fileType, code;
    } cases[] = {{0, 1}, {1, 7},   {2, 7},   {3, 7},  {4, 4},  {5, 5},    {6, 6},
                 {7, 8}, {10, 11}, {14, 15}, {15, 1}, {-1, 1}, {-128, 1}, {127, 1}};
    for (const Case& c : cases) {
        CCDFile f;
        f.fileType = static_cast<CCDFileType>(c.fileType);
        EXPECT_EQ(f.GetDocumentType(), c.code) << "file type " << c.fileType;
    }
}

TEST(CCDFile, UpdateHeaderFollowsThePixelsAndSetsTheFlag) {
    CCDFile f;
    f.InitMinimalHeader("a.fts", 10, 10);
    for (int i = 0; i < 100; ++i)
        f.data->SetPixel(i % 10, i / 10, static_cast<float>(i));
    f.header->SetReal("SATLEVEL", 4095, "kept comment?");
    f.UpdateHeader(false);
    EXPECT_FALSE(f.header->modified) << "the argument wins over the rewrites";
    EXPECT_EQ(f.header->GetString("DATAMIN", ""), "0");
    EXPECT_EQ(f.header->GetString("DATAMAX", ""), "99");
    EXPECT_EQ(f.header->GetString("SATLEVEL", ""), "99");
    EXPECT_EQ(f.header->GetComment("SATLEVEL", "?"), "");
    float low = 0, high = 0;
    f.data->GetPercentileRange(1.0f, 99.5f, &low, &high);
    EXPECT_NEAR(f.header->GetReal("BACKGRND", -1), low, 1e-4);
    EXPECT_NEAR(f.header->GetReal("RANGE", -1), high - low, 1e-4);

    ASSERT_TRUE(f.data->Allocate(40, 30, 1.0f, true));
    f.UpdateHeader(true);
    EXPECT_TRUE(f.header->modified);
    EXPECT_EQ(f.header->GetInteger("NAXIS1", 0), 40);
    EXPECT_EQ(f.header->GetInteger("NAXIS2", 0), 30);
    EXPECT_EQ(f.header->cards.size(), 13u);

    CCDFile bare;
    ASSERT_TRUE(bare.data->Allocate(2, 2, 3.0f, true));
    bare.UpdateHeader(true);
    EXPECT_TRUE(bare.header->modified);
    expectCards(*bare.header, {
                                  {"NAXIS1", atInteger, "2", ""},
                                  {"NAXIS2", atInteger, "2", ""},
                                  {"DATAMIN", atReal, "3", ""},
                                  {"DATAMAX", atReal, "3", ""},
                                  {"BACKGRND", atReal, "3", ""},
                                  {"RANGE", atReal, "0", ""},
                                  {"SATLEVEL", atReal, "3", ""},
                              });
}

TEST(CCDFile, UpdateHeaderOfAColourDocumentOnlySetsTheFlag) {
    CCDFile f;
    f.header->AddString("FILENAME", "pic.png", "");
    f.UpdateHeader(true);
    EXPECT_EQ(f.header->cards.size(), 1u);
    EXPECT_TRUE(f.header->modified);
}

TEST(CCDFile, ClearWCSDropsTheSolutionAndItsCards) {
    const char* wcsKeys[] = {"CRVAL1", "CRVAL2", "CRPIX1", "CRPIX2", "CDELT1", "CDELT2", "CTYPE1",
                             "CROTA1", "CROTA2", "CD1_1",  "CD2_1",  "CD1_2",  "CD2_2"};
    CCDFile f;
    f.header->AddInteger("NAXIS1", 10, "");
    for (const char* k : wcsKeys)
        f.header->AddReal(k, 1.5, "");
    f.header->AddString("CTYPE2", "DEC--TAN", "");
    f.wcs.xrefval = 10.0;
    f.wcs.rot = 2.0;
    f.wcs.SetCoordType("-TAN");
    EXPECT_EQ(f.wcs.CoordType(), "-TAN" + std::string(16, ' '));
    f.ClearWCS();
    ASSERT_EQ(f.header->cards.size(), 2u);
    EXPECT_EQ(f.header->cards[0]->keyword, "NAXIS1");
    EXPECT_EQ(f.header->cards[1]->keyword, "CTYPE2");
    EXPECT_TRUE(f.header->modified);
    EXPECT_EQ(f.wcs.xrefval, 0.0);
    EXPECT_EQ(f.wcs.rot, 0.0);
    EXPECT_TRUE(blanks(f.wcs));

    CCDFile plain;
    plain.header->AddInteger("NAXIS1", 10, "");
    plain.ClearWCS();
    EXPECT_FALSE(plain.header->modified);
}

TEST(CCDFile, AssignCopiesPixelsAndCardsIndependently) {
    CCDFile src;
    src.InitMinimalHeader("src.fts", 4, 3);
    src.data->SetPixel(1, 1, 5.0f);
    src.UpdateHeader(true);
    src.fileType = cftFITS;
    src.wcs.xrefpix = 12.5;
    src.obsTime.year = 2003;
    src.SetDisplay(2, 7, 1, true);

    CCDFile dup;
    dup.Assign(src);
    EXPECT_EQ(dup.fileType, cftFITS);
    EXPECT_EQ(dup.wcs.xrefpix, 12.5);
    EXPECT_EQ(dup.obsTime.year, 2003);
    EXPECT_EQ(dup.curve, 2);
    EXPECT_EQ(dup.palette, 7);
    EXPECT_EQ(dup.dither, 1);
    EXPECT_EQ(dup.invert, 1);
    EXPECT_TRUE(dup.header->modified);
    ASSERT_EQ(dup.header->cards.size(), src.header->cards.size());
    for (std::size_t i = 0; i < src.header->cards.size(); ++i) {
        EXPECT_EQ(dup.header->cards[i]->keyword, src.header->cards[i]->keyword);
        EXPECT_EQ(dup.header->cards[i]->value, src.header->cards[i]->value);
    }
    EXPECT_EQ(dup.data->GetPixel(1, 1), 5.0f);

    // The duplicate is cropped: its cards follow its own pixels only.
    ASSERT_TRUE(dup.data->Allocate(2, 2, 0.0f, true));
    dup.UpdateHeader(true);
    EXPECT_EQ(dup.header->GetInteger("NAXIS1", 0), 2);
    EXPECT_EQ(src.header->GetInteger("NAXIS1", 0), 4);
    EXPECT_EQ(src.header->GetInteger("NAXIS2", 0), 3);
    EXPECT_EQ(src.data->GetPixel(1, 1), 5.0f);
    EXPECT_EQ(src.data->Width(), 4);
}

TEST(CCDFile, DisplayIndexesAreRangeChecked) {
    struct Case {
        int curve, palette, dither;
        bool invert;
        int wantCurve, wantPalette, wantDither;
    } cases[] = {
        {5, 22, 1, true, 5, 22, 1},
        {6, 23, 2, false, 0, 0, 0},
        {-1, -1, -1, false, 0, 0, 0},
        {255, 1000, 256, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CCDFile f;
        f.SetDisplay(c.curve, c.palette, c.dither, c.invert);
        EXPECT_EQ(f.curve, c.wantCurve) << c.curve;
        EXPECT_EQ(f.palette, c.wantPalette) << c.palette;
        EXPECT_EQ(f.dither, c.wantDither) << c.dither;
        EXPECT_EQ(f.invert, c.invert ? 1 : 0);
    }
}

// A new image whose pixels cannot be had is refused with a reason instead of
// leaving a document with size cards and no pixels.
TEST(CCDFile, NewImageWithoutMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the cap allows";
#else
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    // Room for what the process holds now, not for 1.6 GB of pixels.
    rlimit capped = old;
    capped.rlim_cur = rlim_t{1} << 30;
    if (capped.rlim_max != RLIM_INFINITY && capped.rlim_max < capped.rlim_cur) capped.rlim_cur = capped.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    for (const bool sbig : {true, false}) {
        CCDFile doc;
        try {
            if (sbig)
                doc.InitDefaultHeader("big.st8", MaxImageSide, MaxImageSide);
            else
                doc.InitMinimalHeader("big.fit", MaxImageSide, MaxImageSide);
            ADD_FAILURE() << "a 20480 x 20480 image under a 1 GB cap";
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), ::testing::HasSubstr("Not enough memory"));
        }
        EXPECT_EQ(doc.data->image, nullptr);
    }
    setrlimit(RLIMIT_AS, &old);
#endif
}
