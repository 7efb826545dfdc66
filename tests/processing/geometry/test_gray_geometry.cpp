// The gray engine's geometry on small documents built here.
#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

VexiImage engine;

std::unique_ptr<CCDFile> document(int w, int h, const std::function<float(int, int)>& f) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("g.fit", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) doc->data->SetPixel(x, y, f(x, y));
    doc->UpdateHeader(false);
    return doc;
}

// Every pixel distinct and positive, so a fill of -1 or a moved pixel shows.
float pattern(int x, int y) { return 1.0f + x + 1000.0f * y; }

int countValue(const CCDFile& doc, float v) {
    int n = 0;
    for (int y = 0; y < doc.data->Height(); ++y)
        for (int x = 0; x < doc.data->Width(); ++x) n += doc.data->GetPixel(x, y) == v;
    return n;
}

} // namespace

TEST(GrayGeometry, WorkedCases) {
    struct Case {
        const char* name;
        int w, h;
        std::function<void(CCDFile*)> op;
        int outW, outH;
        std::function<void(const CCDFile&)> check;
    };
    const float fill = -1.0f;
    const Case cases[] = {
        {"shift (10, 0) fills columns 0-9 and drops the old 90-99", 100, 20,
         [&](CCDFile* d) { engine.ShiftImage(d, 10, 0, 1, fill); }, 100, 20,
         [&](const CCDFile& d) {
             for (int y = 0; y < 20; ++y) {
                 for (int x = 0; x < 10; ++x) ASSERT_EQ(d.data->GetPixel(x, y), fill) << x << "," << y;
                 for (int x = 10; x < 100; ++x) ASSERT_EQ(d.data->GetPixel(x, y), pattern(x - 10, y));
             }
         }},
        {"rotation by 90 with enlarge: 100x50 becomes 50x100, turned counter-clockwise", 100, 50,
         [&](CCDFile* d) { engine.RotateImage(d, 0, 0, 90.0, 2, true, fill); }, 50, 100,
         [&](const CCDFile& d) {
             EXPECT_EQ(countValue(d, fill), 0) << "no fill pixel inside";
             EXPECT_EQ(d.data->GetPixel(0, 0), pattern(99, 0)) << "the top-right corner goes to the top left";
             EXPECT_EQ(d.data->GetPixel(0, 99), pattern(0, 0)) << "the top-left corner goes to the bottom left";
             EXPECT_EQ(d.data->GetPixel(49, 99), pattern(0, 49));
         }},
        {"rotation by 45 without enlarge keeps the size and fills the corners", 100, 50,
         [&](CCDFile* d) { engine.RotateImage(d, 50, 25, 45.0, 1, false, fill); }, 100, 50,
         [&](const CCDFile& d) {
             for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 49}, {99, 49}})
                 EXPECT_EQ(d.data->GetPixel(x, y), fill) << x << "," << y;
             EXPECT_NE(d.data->GetPixel(50, 25), fill);
         }},
        {"square pixels 9 x 18 double the height", 100, 100,
         [&](CCDFile* d) { engine.SquarePixels(d, 9, 18, 1); }, 100, 200, nullptr},
        {"square pixels 18 x 9 halve the height", 100, 100,
         [&](CCDFile* d) { engine.SquarePixels(d, 18, 9, 1); }, 100, 50, nullptr},
        {"border 10 on every side", 100, 80,
         [&](CCDFile* d) { engine.AddBorder(d, 10, 10, 10, 10, fill); }, 120, 100,
         [&](const CCDFile& d) {
             EXPECT_EQ(d.data->GetPixel(10, 10), pattern(0, 0));
             EXPECT_EQ(d.data->GetPixel(109, 89), pattern(99, 79));
             EXPECT_EQ(d.data->GetPixel(0, 0), fill);
             EXPECT_EQ(d.data->GetPixel(119, 99), fill);
             EXPECT_EQ(countValue(d, fill), 120 * 100 - 100 * 80);
         }},
        {"uneven border", 10, 10,
         [&](CCDFile* d) { engine.AddBorder(d, 1, 2, 3, 4, fill); }, 17, 13,
         [&](const CCDFile& d) { EXPECT_EQ(d.data->GetPixel(3, 1), pattern(0, 0)); }},
        {"resize to 37 x 23", 100, 80, [&](CCDFile* d) { engine.ResizeImage(d, 37, 23, 2); }, 37, 23, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = document(c.w, c.h, pattern);
        c.op(doc.get());
        ASSERT_EQ(doc->data->Width(), c.outW);
        ASSERT_EQ(doc->data->Height(), c.outH);
        EXPECT_EQ(doc->header->GetReal("NAXIS1", 0), c.outW) << "the header follows the size";
        EXPECT_EQ(doc->header->GetReal("NAXIS2", 0), c.outH);
        EXPECT_TRUE(doc->header->modified);
        if (c.check) c.check(*doc);
    }
}

TEST(GrayGeometry, IdentityOperationsLeaveTheImage) {
    for (int interp = 0; interp <= 2; ++interp) {
        struct Op {
            const char* name;
            std::function<void(CCDFile*)> run;
        } ops[] = {
            {"shift (0, 0)", [&](CCDFile* d) { engine.ShiftImage(d, 0, 0, interp, -1); }},
            {"rotation by 0 without enlarge", [&](CCDFile* d) { engine.RotateImage(d, 13.7, 4.2, 0, interp, false, -1); }},
            {"rotation by 0 with enlarge", [&](CCDFile* d) { engine.RotateImage(d, 0, 0, 0, interp, true, -1); }},
            {"rotation by 360", [&](CCDFile* d) { engine.RotateImage(d, 16, 9, 360, interp, false, -1); }},
            {"resize to the same size", [&](CCDFile* d) { engine.ResizeImage(d, 31, 17, interp); }},
            {"border of 0", [&](CCDFile* d) { engine.AddBorder(d, 0, 0, 0, 0, -1); }},
        };
        for (const Op& op : ops) {
            auto doc = document(31, 17, pattern);
            op.run(doc.get());
            ASSERT_EQ(doc->data->Width(), 31) << op.name;
            ASSERT_EQ(doc->data->Height(), 17) << op.name;
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 31; ++x)
                    ASSERT_EQ(doc->data->GetPixel(x, y), pattern(x, y))
                        << op.name << ", interpolation " << interp << " at " << x << "," << y;
        }
    }
}

// One bright pixel right of and above the centre pins both the direction of
// the turn and the point it turns about.
TEST(GrayGeometry, RotationDirectionAndCentre) {
    struct Case {
        double angle;
        double cx, cy;
        int x, y; // where the bright pixel (60, 20) lands
    } cases[] = {
        {90, 50.5, 30.5, 40, 20},   // counter-clockwise on screen: upper right to upper left
        {-90, 50.5, 30.5, 60, 40},  // clockwise: to lower right
        {180, 50.5, 30.5, 40, 40},
        {270, 50.5, 30.5, 60, 40},
        {90, 60.5, 20.5, 60, 20},   // turning about the pixel itself keeps it
        {90, 0, 0, 20, -61},        // about the corner: leaves the image
    };
    for (const Case& c : cases) {
        auto doc = document(101, 61, [](int x, int y) { return x == 60 && y == 20 ? 100.0f : 0.0f; });
        engine.RotateImage(doc.get(), c.cx, c.cy, c.angle, 0, false, 0.0f);
        const bool inside = c.x >= 0 && c.y >= 0 && c.x < 101 && c.y < 61;
        EXPECT_EQ(countValue(*doc, 100.0f), inside ? 1 : 0) << c.angle << " about " << c.cx << "," << c.cy;
        if (inside) {
            EXPECT_EQ(doc->data->GetPixel(c.x, c.y), 100.0f) << c.angle << " about " << c.cx << "," << c.cy;
        }
    }
}

TEST(GrayGeometry, FractionalShiftOfARampIsExact) {
    const auto f = [](double x, double y) { return 2.5 * x + 0.75 * y + 3.0; };
    struct Case {
        double dx, dy;
        int interp, margin;
        double tolerance; // cubic weighs its sixteen taps in single precision
    } cases[] = {{0.3, -0.45, 1, 2, 1e-5}, {-2.7, 1.2, 1, 4, 1e-5}, {0.3, -0.45, 2, 3, 1e-4}, {5.5, 0.25, 2, 8, 1e-4}};
    for (const Case& c : cases) {
        // Pixel (x, y) holds the ramp at its centre.
        auto doc = document(40, 30, [&](int x, int y) { return static_cast<float>(f(x, y)); });
        engine.ShiftImage(doc.get(), c.dx, c.dy, c.interp, -1000.0f);
        for (int y = c.margin; y < 30 - c.margin; ++y)
            for (int x = c.margin; x < 40 - c.margin; ++x)
                ASSERT_NEAR(doc->data->GetPixel(x, y), f(x - c.dx, y - c.dy), c.tolerance)
                    << "shift " << c.dx << "," << c.dy << " interpolation " << c.interp << " at " << x << "," << y;
    }
}

TEST(GrayGeometry, RefusedSizesLeaveTheImage) {
    struct Case {
        const char* name;
        int w, h;
        std::function<void(CCDFile*)> op;
        const char* message;
    } cases[] = {
        {"resize to width 0", 20, 10, [](CCDFile* d) { engine.ResizeImage(d, 0, 10, 1); },
         "Image width or height exceeds program limits."},
        {"resize beyond the limit", 20, 10, [](CCDFile* d) { engine.ResizeImage(d, 20481, 10, 1); },
         "Image width or height exceeds program limits."},
        {"enlarged rotation beyond the limit", 20480, 200,
         [](CCDFile* d) { engine.RotateImage(d, 0, 0, 0.5, 1, true, 0); },
         "Image width or height exceeds program limits."},
        {"border beyond the limit", 20, 10, [](CCDFile* d) { engine.AddBorder(d, 0, 0, 20000, 461, 0); },
         "Image width or height exceeds program limits."},
        {"negative border", 20, 10, [](CCDFile* d) { engine.AddBorder(d, -1, 0, 0, 0, 0); },
         "Border sizes must not be negative."},
        {"pixel width 0", 20, 10, [](CCDFile* d) { engine.SquarePixels(d, 0.0, 9.0, 1); },
         "Pixel width and height must be above 0."},
        {"pixel height 0", 20, 10, [](CCDFile* d) { engine.SquarePixels(d, 9.0, 0.0, 1); },
         "Pixel width and height must be above 0."},
        {"square pixels beyond the limit", 20, 10000, [](CCDFile* d) { engine.SquarePixels(d, 1.0, 3.0, 1); },
         "Image width or height exceeds program limits."},
    };
    for (const Case& c : cases) {
        auto doc = document(c.w, c.h, [](int x, int y) { return float(x + y); });
        doc->header->modified = false;
        try {
            c.op(doc.get());
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        EXPECT_EQ(doc->data->Width(), c.w) << c.name;
        EXPECT_EQ(doc->data->Height(), c.h) << c.name;
        EXPECT_EQ(doc->data->GetPixel(c.w - 1, c.h - 1), float(c.w + c.h - 2)) << c.name;
        EXPECT_FALSE(doc->header->modified) << c.name;
    }
    int w = 0, h = 0;
    EXPECT_THROW(VexiImage::RotatedSize(20480, 20480, 45.0, true, &w, &h), Exception)
        << "a 20480 square at 45 degrees would need about 3.4 GB";
    VexiImage::RotatedSize(20480, 20480, 45.0, false, &w, &h);
    EXPECT_EQ(w, 20480);
}
