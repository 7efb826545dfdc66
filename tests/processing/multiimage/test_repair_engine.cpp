// Bad-pixel repair and the map files, on documents built here.
#include "BadPixelMap.h"
#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

VexiImage engine;

std::unique_ptr<CCDFile> document(int w, int h, const std::function<float(int, int)>& f) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("r.fit", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) doc->data->SetPixel(x, y, f(x, y));
    doc->UpdateHeader(false);
    return doc;
}

} // namespace

TEST(Repair, ColumnFromSixNeighbours) {
    // Columns 4 and 6 hold 10..15 around row 5; column 5 is bad.
    auto doc = document(11, 11, [](int x, int) { return x == 5 ? 60000.0f : 100.0f; });
    const float left[3] = {10, 11, 12}, right[3] = {13, 14, 15};
    for (int k = 0; k < 3; ++k) {
        doc->data->SetPixel(4, 4 + k, left[k]);
        doc->data->SetPixel(6, 4 + k, right[k]);
    }
    for (int run = 0; run < 20; ++run) {
        doc->data->SetPixel(5, 5, 60000.0f);
        engine.RepairPixels(doc.get(), 0, 5, 0, 5, 6);
        const float v = doc->data->GetPixel(5, 5);
        EXPECT_TRUE(v == 12.0f || v == 13.0f) << "median 12 plus noise 0..1, got " << v;
    }
    EXPECT_EQ(doc->data->GetPixel(5, 4), 60000.0f) << "rows outside begin..end stay";
    EXPECT_EQ(doc->data->GetPixel(5, 6), 60000.0f);
}

TEST(Repair, KnownBadColumnAndRowOfAFrame) {
    // A smooth frame with a dead column 17 (rows 3..39) and a hot row 8
    // (columns 0..9).
    const auto sky = [](int x, int y) { return 1000.0f + 2.0f * x + 3.0f * y; };
    auto doc = document(40, 40, [&](int x, int y) {
        if (x == 17 && y >= 3) return 0.0f;
        if (y == 8 && x < 10) return 65535.0f;
        return sky(x, y);
    });
    engine.RepairPixels(doc.get(), 0, 17, 0, 3, 40);
    engine.RepairPixels(doc.get(), 2, 0, 8, 0, 10);
    // The median of the six neighbours is within one step of the sky, the
    // noise below their rounded deviation.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_NEAR(doc->data->GetPixel(x, y), sky(x, y), 8.0) << x << "," << y;
    EXPECT_FALSE(doc->header->modified) << "the repair leaves the header to its caller";
}

TEST(Repair, PointsEdgesAndEmptyRanges) {
    const std::vector<std::pair<int, int>> centre = {{5, 5}}, corner = {{0, 0}};
    std::vector<std::pair<int, int>> firstColumn;
    for (int y = 0; y < 11; ++y) firstColumn.emplace_back(0, y);
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> hot; // pixels at 60000 on a sky of 100
        std::uint8_t type;
        int x, y, begin, end;
        int px, py;   // the pixel looked at
        float expect; // its value after the repair
    } cases[] = {
        {"a hot point becomes the median of its block", centre, 1, 5, 5, 0, 0, 5, 5, 100.0f},
        {"a column with begin = end repairs nothing", centre, 0, 5, 0, 100, 100, 5, 5, 60000.0f},
        {"a point on the corner uses the pixels inside only", corner, 1, 0, 0, 0, 0, 0, 0, 100.0f},
        {"a column at x = 0 uses its right neighbours only", firstColumn, 0, 0, 0, 0, 11, 0, 3, 100.0f},
        {"a row beyond the image changes nothing", centre, 2, 0, 50, 0, 11, 5, 5, 60000.0f},
        {"begin and end are clipped to the image", centre, 0, 5, 0, -20, 500, 5, 5, 100.0f},
        {"an unknown type changes nothing", centre, 7, 5, 5, 0, 11, 5, 5, 60000.0f},
    };
    for (const auto& c : cases) {
        auto doc = document(11, 11, [](int, int) { return 100.0f; });
        for (auto [x, y] : c.hot) doc->data->SetPixel(x, y, 60000.0f);
        engine.RepairPixels(doc.get(), c.type, c.x, c.y, c.begin, c.end);
        EXPECT_EQ(doc->data->GetPixel(c.px, c.py), c.expect) << c.name;
    }
}

TEST(RepairMap, FormatAndRoundTrip) {
    const std::vector<BadPixelEntry> map = {
        {"Column", "512", "0", "0", "1024"}, {"Point", "17", "33", "0", "0"}, {"Row", "0", "99", "10", "20"}};
    const QByteArray bytes = FormatBadPixelMap(map);
    EXPECT_EQ(bytes, QByteArray("Column 512 0 0 1024\r\nPoint 17 33 0 0\r\nRow 0 99 10 20\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 3);
    EXPECT_EQ(ParseBadPixelMap(bytes), map);
    EXPECT_EQ(ParseBadPixelMap("Column 512 0 0 1024\r\nPoint 1 2 0 0"), (std::vector<BadPixelEntry>{
                                                                              map[0], {"Point", "1", "2", "0", "0"}}))
        << "a last line without its line end counts";
    EXPECT_EQ(ParseBadPixelMap("Point\t1   2 0 0\n\nRow 0 1 2 3\n").size(), 2u)
        << "any white space separates; blank lines hold no entry";
}

TEST(RepairMap, BadFilesAreReported) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"empty file", "", "Not a recognized bad pixel map file format."},
        {"first line of another kind", "SIMPLE = T\r\n", "Not a recognized bad pixel map file format."},
        {"short line", "Column 1 2 3 4\r\nPoint 5 6\r\n",
         "Line 2 of the bad pixel map does not hold the five fields Type, X, Y, Begin, End."},
        {"overlong line", "Column 1 2 3 4\r\n" + QByteArray(300, 'P') + "\r\n",
         "Line 2 of the bad pixel map is too long."},
        {"six fields", "Column 1 2 3 4 5\r\n",
         "Line 1 of the bad pixel map does not hold the five fields Type, X, Y, Begin, End."},
        {"unknown type later", "Column 1 2 3 4\r\nSpot 1 2 3 4\r\n",
         "Line 2 of the bad pixel map names no Column, Point or Row."},
        {"long field", "Column 12345678901234567890 2 3 4\r\n",
         "Line 1 of the bad pixel map has a field longer than 19 characters."},
    };
    for (const auto& c : cases) {
        try {
            ParseBadPixelMap(c.bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
    }
}

TEST(RepairMap, EntriesToDefects) {
    const BadPixelDefect d = ToBadPixelDefect({"row", "1", "2", "3", "4"});
    EXPECT_EQ(d.type, 2);
    EXPECT_EQ(d.y, 2);
    EXPECT_EQ(d.end, 4);
    EXPECT_THROW(ToBadPixelDefect({"Column", "12.5", "0", "0", "1"}), EConvertError);
    EXPECT_THROW(ToBadPixelDefect({"Column", "", "0", "0", "1"}), EConvertError);
    EXPECT_THROW(ToBadPixelDefect({"Spot", "1", "0", "0", "1"}), Exception);
}
