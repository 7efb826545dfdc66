// Real scans from SANE's test backend.
#include "SaneTestBackend.h"
#include "Scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Options = std::vector<std::pair<QString, QString>>;

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        useSaneTestBackend();
        scanner = std::make_unique<TScanner>();
        scanner->Resolution = 25; // small pictures: 80 x 100 mm is 78 x 98 pixels
    }
    std::unique_ptr<TScanner> scanner;
};

// Pixels of a picture equal to one value in every byte, or where the first differs.
std::string firstPixelOtherThan(const QImage& img, int value) {
    for (int y = 0; y < img.height(); ++y) {
        const uchar* row = img.constScanLine(y);
        for (int x = 0; x < 3 * img.width(); ++x)
            if (row[x] != value)
                return "byte " + std::to_string(x % 3) + " of (" + std::to_string(x / 3) + ", " +
                       std::to_string(y) + ") is " + std::to_string(row[x]);
    }
    return {};
}

bool allEqual(const QImage& img) {
    const uchar* first = img.constScanLine(0);
    for (int y = 0; y < img.height(); ++y) {
        const uchar* row = img.constScanLine(y);
        for (int x = 0; x < 3 * img.width(); ++x)
            if (row[x] != first[x % 3]) return false;
    }
    return true;
}

bool anyColour(const QImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        const uchar* p = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x, p += 3)
            if (p[0] != p[1] || p[1] != p[2]) return true;
    }
    return false;
}

TEST_F(ScannerTest, ListsTheTestDevicesAndTakesTheFirstUntilOneIsChosen) {
    const std::vector<ScanDevice> devices = scanner->Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "test:0");
    EXPECT_EQ(devices[1].name, "test:1");
    for (const ScanDevice& d : devices) {
        EXPECT_EQ(d.vendor, "Noname");
        EXPECT_EQ(d.model, "frontend-tester");
    }
    EXPECT_TRUE(scanner->Source().isEmpty());
    EXPECT_EQ(scanner->ConfiguredSource(), "test:0");
    EXPECT_TRUE(scanner->IsConfigured());
    scanner->SetSource(QStringLiteral("test:1"));
    EXPECT_EQ(scanner->ConfiguredSource(), "test:1");
}

struct SolidCase {
    const char* name;
    Options options;
    int value; // of every byte of the picture
};

void PrintTo(const SolidCase& c, std::ostream* os) {
    *os << c.name;
}

class ScannerSolid : public ScannerTest, public ::testing::WithParamInterface<SolidCase> {};

TEST_P(ScannerSolid, GivesAWholePictureOfTheExactValue) {
    scanner->Options = GetParam().options;
    const QImage img = scanner->Acquire();
    ASSERT_FALSE(img.isNull()) << scanner->LastError().toStdString();
    EXPECT_EQ(img.format(), QImage::Format_BGR888);
    // 80 x 100 mm at 25 dpi, to a pixel either way
    EXPECT_NEAR(img.width(), 80 / 25.4 * 25, 1.0);
    EXPECT_NEAR(img.height(), 100 / 25.4 * 25, 1.0);
    EXPECT_EQ(firstPixelOtherThan(img, GetParam().value), "");
    EXPECT_NEAR(img.dotsPerMeterX(), 25 / 0.0254, 1.0);
    EXPECT_NEAR(img.dotsPerMeterY(), 25 / 0.0254, 1.0);
}

const QString kPicture = QStringLiteral("test-picture");
const QString kWhite = QStringLiteral("Solid white");
const QString kBlack = QStringLiteral("Solid black");
const QString kMode = QStringLiteral("mode");
const QString kDepth = QStringLiteral("depth");
const QString kThreePass = QStringLiteral("three-pass");

INSTANTIATE_TEST_SUITE_P(
    Frames, ScannerSolid,
    ::testing::Values(SolidCase{"ColourWhite", {{kPicture, kWhite}}, 255},
                      SolidCase{
                          "ColourWhiteWaitingOnTheDevice", {{"select-fd", "yes"}, {kPicture, kWhite}}, 255},
                      SolidCase{"ColourBlack", {{kPicture, kBlack}}, 0},
                      SolidCase{"Colour16White", {{kDepth, "16"}, {kPicture, kWhite}}, 255},
                      SolidCase{"Colour1White", {{kDepth, "1"}, {kPicture, kWhite}}, 255},
                      SolidCase{"GrayWhite", {{kMode, "Gray"}, {kPicture, kWhite}}, 255},
                      SolidCase{"GrayBlack", {{kMode, "Gray"}, {kPicture, kBlack}}, 0},
                      SolidCase{"Gray16White", {{kMode, "Gray"}, {kDepth, "16"}, {kPicture, kWhite}}, 255},
                      SolidCase{"Gray1White", {{kMode, "Gray"}, {kDepth, "1"}, {kPicture, kWhite}}, 255},
                      SolidCase{"Gray1Black", {{kMode, "Gray"}, {kDepth, "1"}, {kPicture, kBlack}}, 0},
                      SolidCase{"ThreePassWhite", {{kThreePass, "yes"}, {kPicture, kWhite}}, 255},
                      SolidCase{"ThreePassBlack", {{kThreePass, "yes"}, {kPicture, kBlack}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScannerTest, ColourPatternIsInColourAndTheSameInOneOrThreePasses) {
    scanner->Options = {{kPicture, "Color pattern"}};
    const QImage one = scanner->Acquire();
    ASSERT_FALSE(one.isNull()) << scanner->LastError().toStdString();
    EXPECT_FALSE(allEqual(one));
    EXPECT_TRUE(anyColour(one));

    for (const char* order : {"RGB", "BGR", "GRB"}) {
        scanner->Options = {{kThreePass, "yes"}, {"three-pass-order", order}, {kPicture, "Color pattern"}};
        const QImage three = scanner->Acquire();
        ASSERT_FALSE(three.isNull()) << order << ": " << scanner->LastError().toStdString();
        EXPECT_TRUE(three == one) << "passes in the order " << order;
    }
}

TEST_F(ScannerTest, GrayPatternIsGray) {
    scanner->Options = {{kMode, "Gray"}, {kPicture, "Color pattern"}};
    const QImage img = scanner->Acquire();
    ASSERT_FALSE(img.isNull()) << scanner->LastError().toStdString();
    EXPECT_FALSE(allEqual(img));
    EXPECT_FALSE(anyColour(img));
}

TEST_F(ScannerTest, PictureOfUnknownLengthIsReadToItsEnd) {
    scanner->Resolution = 50;
    scanner->Options = {{"hand-scanner", "yes"}, {kPicture, kWhite}};
    const QImage img = scanner->Acquire();
    ASSERT_FALSE(img.isNull()) << scanner->LastError().toStdString();
    EXPECT_NEAR(img.width(), 110 / 25.4 * 50, 1.0) << "a hand scanner is 11 cm wide";
    EXPECT_GT(img.height(), 1);
    EXPECT_EQ(firstPixelOtherThan(img, 255), "");
}

struct FailureCase {
    const char* name;
    const char* device;
    Options options;
    bool cancelled;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ScannerFailure : public ScannerTest, public ::testing::WithParamInterface<FailureCase> {};

const QString kReadStatus = QStringLiteral("read-return-value");

TEST_P(ScannerFailure, GivesNoPictureAndLeavesTheScannerUsable) {
    const FailureCase& c = GetParam();
    scanner->Options = c.options;
    const QImage img = scanner->AcquireFrom(QString::fromUtf8(c.device));
    EXPECT_TRUE(img.isNull());
    EXPECT_FALSE(scanner->LastError().isEmpty());
    EXPECT_EQ(scanner->LastScanCancelled(), c.cancelled) << scanner->LastError().toStdString();

    // The test backend keeps its option values from one opening to the next.
    scanner->Options = {{kReadStatus, "Default"}};
    EXPECT_FALSE(scanner->AcquireFrom(QStringLiteral("test:0")).isNull())
        << scanner->LastError().toStdString();
    EXPECT_TRUE(scanner->LastError().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ScannerFailure,
    ::testing::Values(FailureCase{"NoSuchDevice", "nosuch:0", {}, false},
                      FailureCase{"EmptyDeviceName", "", {}, false},
                      FailureCase{"ReadError", "test:0", {{kReadStatus, "SANE_STATUS_IO_ERROR"}}, false},
                      FailureCase{"PaperJam", "test:0", {{kReadStatus, "SANE_STATUS_JAMMED"}}, false},
                      FailureCase{
                          "CancelledByTheDevice", "test:0", {{kReadStatus, "SANE_STATUS_CANCELLED"}}, true},
                      FailureCase{"EndBeforeAnyData", "test:0", {{kReadStatus, "SANE_STATUS_EOF"}}, false},
                      FailureCase{"UnknownOption", "test:0", {{"no-such-option", "1"}}, false},
                      FailureCase{"NotANumber", "test:0", {{"ppl-loss", "seven"}}, false},
                      FailureCase{"ValueNotOffered", "test:0", {{kPicture, "Moon"}}, false},
                      FailureCase{"InactiveOption", "test:0", {{"three-pass-order", "BGR"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScannerTest, CancelFromTheProgressCallbackStopsTheScan) {
    scanner->Options = {{"read-limit", "yes"}, {"read-limit-size", "1000"}};
    int calls = 0;
    const QImage img = scanner->Acquire([&](int) { return ++calls < 3; });
    EXPECT_TRUE(img.isNull());
    EXPECT_TRUE(scanner->LastScanCancelled()) << scanner->LastError().toStdString();
    EXPECT_EQ(calls, 3) << "no read after the cancel";

    EXPECT_FALSE(scanner->Acquire().isNull()) << scanner->LastError().toStdString();
}

TEST_F(ScannerTest, ProgressClimbsToTheEnd) {
    // Small reads so that progress is reported many times.
    scanner->Options = {{"read-limit", "yes"}, {"read-limit-size", "1000"}, {kThreePass, "yes"}};
    std::vector<int> seen;
    ASSERT_FALSE(scanner
                     ->Acquire([&](int p) {
                         seen.push_back(p);
                         return true;
                     })
                     .isNull())
        << scanner->LastError().toStdString();
    ASSERT_GT(seen.size(), 10u);
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_LE(seen[i - 1], seen[i]) << "at call " << i;
    EXPECT_LE(seen.front(), 10);
    EXPECT_EQ(seen.back(), 100);
}

TEST_F(ScannerTest, SelectedResolutionIsTheNearestOffered) {
    scanner->Resolution = 5000; // above the device's 1200 dpi
    scanner->Options = {{"br-x", "2"}, {"br-y", "2"}};
    const QImage img = scanner->Acquire();
    ASSERT_FALSE(img.isNull()) << scanner->LastError().toStdString();
    EXPECT_NEAR(img.dotsPerMeterX(), 1200 / 0.0254, 1.0);
    EXPECT_NEAR(img.width(), 2 / 25.4 * 1200, 1.0);
}

struct CapCase {
    const char* name;
    Options options;
    int maxSide;
    bool made;
};

void PrintTo(const CapCase& c, std::ostream* os) {
    *os << c.name;
}

class ScannerCap : public ScannerTest, public ::testing::WithParamInterface<CapCase> {};

// At 100 dpi: 80 x 200 mm is 314 x 787 pixels; a hand scanner is 433 pixels
// wide and 669 lines long.
TEST_P(ScannerCap, RefusesPicturesLargerThanTheLimit) {
    const CapCase& c = GetParam();
    scanner->Resolution = 100;
    scanner->Options = c.options;
    scanner->SetMaxSide(c.maxSide);
    const QImage img = scanner->Acquire();
    EXPECT_EQ(!img.isNull(), c.made) << scanner->LastError().toStdString();
    if (c.made) {
        EXPECT_LE(img.width(), c.maxSide);
        EXPECT_LE(img.height(), c.maxSide);
    } else {
        EXPECT_FALSE(scanner->LastError().isEmpty());
        EXPECT_FALSE(scanner->LastScanCancelled());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScannerCap,
    ::testing::Values(CapCase{"AnnouncedTallerThanTheLimit", {{"br-y", "200"}}, 700, false},
                      CapCase{"AnnouncedWithinTheLimit", {{"br-y", "200"}}, 800, true},
                      CapCase{"UnknownLengthRunsPastTheLimit", {{"hand-scanner", "yes"}}, 450, false},
                      CapCase{"UnknownLengthWithinTheLimit", {{"hand-scanner", "yes"}}, 700, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScannerLimit, NeverRisesAboveTheProgramsLimit) {
    useSaneTestBackend();
    TScanner s;
    EXPECT_EQ(s.MaxSide(), 20480);
    s.SetMaxSide(100000);
    EXPECT_EQ(s.MaxSide(), 20480);
}

} // namespace
