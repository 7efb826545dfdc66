#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A w x h document whose pixel (x, y) holds 1000 * y + x.
std::unique_ptr<CCDFile> ramp(int w, int h) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("ramp.fit", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) doc->data->SetPixel(x, y, 1000.0f * y + x);
    doc->UpdateHeader(false);
    return doc;
}

VexiImage engine;

} // namespace

TEST(GrayEngine, ScalarArithmetic) {
    struct Case {
        const char* name;
        void (VexiImage::*op)(CCDFile*, float);
        float value;
        float in, out;
    } cases[] = {
        {"add", &VexiImage::AddScalar, 2.5f, 10.0f, 12.5f},
        {"subtract is image minus constant", &VexiImage::SubtractScalar, 4.0f, 10.0f, 6.0f},
        {"multiply", &VexiImage::MultiplyScalar, -2.0f, 10.0f, -20.0f},
        {"divide by 4 is multiply by 0.25", &VexiImage::DivideScalar, 4.0f, 10.0f, 2.5f},
        {"divide by 3 multiplies by the float reciprocal", &VexiImage::DivideScalar, 3.0f, 10.0f, 10.0f * (1.0f / 3.0f)},
    };
    for (const Case& c : cases) {
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader("x.fit", 3, 2);
        engine.AddScalar(doc.get(), c.in);
        doc->header->modified = false;
        (engine.*c.op)(doc.get(), c.value);
        EXPECT_FLOAT_EQ(doc->data->GetPixel(2, 1), c.out) << c.name;
        EXPECT_TRUE(doc->header->modified) << c.name << ": the header update sets the changed flag";
        EXPECT_FLOAT_EQ(doc->data->max, c.out) << c.name;
    }
}

TEST(GrayEngine, StretchAndThreshold) {
    auto flat = std::make_unique<CCDFile>();
    flat->InitMinimalHeader("f.fit", 4, 4);
    engine.AddScalar(flat.get(), 7.0f);
    engine.StretchImage(flat.get(), 0.0f, 255.0f);
    EXPECT_EQ(flat->data->GetPixel(3, 3), 0.0f) << "a flat image stretches to the new minimum";

    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("t.fit", 5, 1);
    const float in[] = {5, 10, 15, 20, 25};
    for (int x = 0; x < 5; ++x) doc->data->SetPixel(x, 0, in[x]);
    engine.ThresholdImage(doc.get(), 10, 20);
    const float clamped[] = {10, 10, 15, 20, 20};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(doc->data->GetPixel(x, 0), clamped[x]) << x;

    for (int x = 0; x < 5; ++x) doc->data->SetPixel(x, 0, in[x]);
    engine.ThresholdImage(doc.get(), 20, 10); // inverted bounds
    const float inverted[] = {20, 20, 20, 10, 10};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(doc->data->GetPixel(x, 0), inverted[x]) << x;

    auto r = ramp(11, 3);
    engine.StretchImage(r.get(), 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(r->data->GetPixel(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(r->data->GetPixel(10, 2), 1.0f);
    EXPECT_NEAR(r->data->GetPixel(5, 1), 1005.0 / 2010.0, 1e-6);
}

TEST(GrayEngine, NoiseIsRepeatableAndHasTheAskedMoments) {
    auto a = std::make_unique<CCDFile>(), b = std::make_unique<CCDFile>();
    a->InitMinimalHeader("a.fit", 300, 200);
    b->InitMinimalHeader("b.fit", 300, 200);
    engine.AddGaussianNoise(a.get(), 100.0f, 5.0f);
    engine.AddGaussianNoise(b.get(), 100.0f, 5.0f);
    double sum = 0, sq = 0;
    const int n = 300 * 200;
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(a->data->GetPixelAt(i), b->data->GetPixelAt(i)) << i;
        sum += a->data->GetPixelAt(i);
        sq += a->data->GetPixelAt(i) * double(a->data->GetPixelAt(i));
    }
    const double mean = sum / n, sd = std::sqrt(sq / n - mean * mean);
    EXPECT_NEAR(mean, 100.0, 0.1);
    EXPECT_NEAR(sd, 5.0, 0.1);

    auto u = std::make_unique<CCDFile>();
    u->InitMinimalHeader("u.fit", 300, 200);
    engine.AddUniformNoise(u.get(), -1.0f, 3.0f);
    EXPECT_GE(u->data->min, -1.0f);
    EXPECT_LE(u->data->max, 3.0f);
    EXPECT_LT(u->data->min, -0.99f);
    EXPECT_GT(u->data->max, 2.99f);
}

TEST(GrayEngine, FillChangesExactlyTheRectangle) {
    auto doc = ramp(8, 6);
    const float minimum = doc->data->min;
    doc->data->SetPixel(0, 0, 500.0f); // the stored minimum is the one of the last statistics
    TRect r{2, 3, 5, 4};
    engine.FillRegion(doc.get(), &r);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = y == 3 && x >= 2 && x < 5;
            float expected = inside ? minimum : (x == 0 && y == 0 ? 500.0f : 1000.0f * y + x);
            EXPECT_EQ(doc->data->GetPixel(x, y), expected) << x << "," << y;
        }
    TRect outside{-5, -5, 2, 1};
    EXPECT_NO_THROW(engine.FillRegion(doc.get(), &outside)) << "rectangles reaching outside are clipped";
    EXPECT_EQ(doc->data->GetPixel(1, 0), doc->data->min);
    TRect beyond{8, 0, 12, 6};
    EXPECT_THROW(engine.FillRegion(doc.get(), &beyond), Exception) << "a rectangle that clips to nothing";
}

TEST(GrayEngine, CropKeepsTheRectangleAndUpdatesTheCards) {
    auto doc = ramp(100, 80);
    TRect r{10, 20, 30, 60};
    engine.CropImage(doc.get(), &r);
    EXPECT_EQ(doc->data->Width(), 20);
    EXPECT_EQ(doc->data->Height(), 40);
    EXPECT_EQ(doc->data->GetPixel(0, 0), 1000.0f * 20 + 10);
    EXPECT_EQ(doc->data->GetPixel(19, 39), 1000.0f * 59 + 29);
    EXPECT_EQ(doc->header->GetInteger("NAXIS1", 0), 20);
    EXPECT_EQ(doc->header->GetInteger("NAXIS2", 0), 40);

    TRect empty{5, 5, 5, 9}, outside{30, 0, 40, 10};
    for (const TRect& r : {empty, outside}) {
        try {
            engine.CropImage(doc.get(), &r);
            ADD_FAILURE() << "an empty crop must be refused";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Image width or height exceeds program limits.");
        }
        EXPECT_EQ(doc->data->Width(), 20) << "a refused crop leaves the image";
    }
    TRect beyond{15, -3, 25, 10};
    engine.CropImage(doc.get(), &beyond);
    EXPECT_EQ(doc->data->Width(), 5) << "a rectangle reaching outside is clipped";
    EXPECT_EQ(doc->data->Height(), 10);
    EXPECT_EQ(doc->data->GetPixel(0, 0), 1000.0f * 20 + 25);
}

TEST(GrayEngine, RefusedArithmeticChangesNothing) {
    struct Case {
        const char* name;
        void (VexiImage::*op)(CCDFile*, float);
        float value;
    } cases[] = {
        {"divide by 0", &VexiImage::DivideScalar, 0.0f},
        {"multiply into infinity", &VexiImage::MultiplyScalar, 1e37f},
        {"divide into infinity", &VexiImage::DivideScalar, 1e-37f},
        {"add beyond the float range", &VexiImage::AddScalar, FLT_MAX},
        {"multiply by NaN", &VexiImage::MultiplyScalar, std::nanf("")},
    };
    for (const Case& c : cases) {
        auto doc = ramp(4, 3);
        engine.MultiplyScalar(doc.get(), 1e33f); // up to 2.003e38
        doc->header->modified = false;
        const std::vector<float> before(doc->data->Pixels(), doc->data->Pixels() + 12);
        EXPECT_THROW((engine.*c.op)(doc.get(), c.value), Exception) << c.name;
        EXPECT_EQ(std::vector<float>(doc->data->Pixels(), doc->data->Pixels() + 12), before) << c.name;
        EXPECT_FALSE(doc->header->modified) << c.name;
    }
}

TEST(GrayEngine, FlipsMirrorAndTwiceRestore) {
    auto doc = ramp(5, 3);
    engine.FlipTopBottom(doc.get());
    EXPECT_EQ(doc->data->GetPixel(1, 0), 2001.0f);
    EXPECT_EQ(doc->data->GetPixel(1, 2), 1.0f);
    engine.FlipTopBottom(doc.get());
    EXPECT_EQ(doc->data->GetPixel(1, 0), 1.0f);
    engine.FlipLeftRight(doc.get());
    EXPECT_EQ(doc->data->GetPixel(0, 1), 1004.0f);
    EXPECT_EQ(doc->data->GetPixel(4, 1), 1000.0f);
    EXPECT_EQ(doc->data->GetPixel(2, 1), 1002.0f);
}
