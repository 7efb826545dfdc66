#include "CCDFile.h"
#include "RGBImage.h"
#include "ReferenceExpression.h"
#include "StExpression.h"
#include "VexiImage.h"

#include <QImage>

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A w x h document whose pixel (x, y) holds (x * 7 + y * 3) % 11 - 4.
std::unique_ptr<CCDFile> gray(int w, int h) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("g.fit", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            doc->data->SetPixel(x, y, static_cast<float>((x * 7 + y * 3) % 11 - 4));
    doc->UpdateHeader(false);
    doc->header->modified = false;
    return doc;
}

std::vector<float> pixels(const CCDFile& doc) {
    const float* p = doc.data->Pixels();
    return {p, p + doc.data->Width() * doc.data->Height()};
}

// A picture whose pixel (x, y) is blue x * 10, green y * 10, red 100.
QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            p[3 * x] = static_cast<uchar>(x * 10);
            p[3 * x + 1] = static_cast<uchar>(y * 10);
            p[3 * x + 2] = 100;
        }
    }
    return img;
}

int errorOf(const std::function<void()>& fn, int* column = nullptr) {
    try {
        fn();
    } catch (const EStExprError& e) {
        if (column) *column = e.ErrorColumn();
        return e.ErrorCode();
    }
    return 0;
}

// Runs fn with one thread and then with all, restoring the count.
template <class F> void withThreads(int threads, F fn) {
    const int saved = cv::getNumThreads();
    cv::setNumThreads(threads);
    fn();
    cv::setNumThreads(saved);
}

VexiImage grayEngine;
RGBImage colorEngine;

} // namespace

TEST(GrayExpressions, NamesAndValues) {
    struct Case {
        const char* formula;
        int x, y;
        float expected;
    } cases[] = {
        {"offset", 3, 2, 23},
        {"offset", 0, 0, 0},
        {"x*100+y", 3, 2, 302},
        {"width*height", 9, 4, 50},
        {"dmin", 1, 1, -4},
        {"dmax-pv", 0, 0, 10}, // pv -4, range -4..6
        {"k=2*pv", 3, 2, 2 * ((3 * 7 + 2 * 3) % 11 - 4)},
        {"(k=pv+1)*k", 1, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        auto doc = gray(10, 5);
        grayEngine.EvaluateExpression(doc.get(), c.formula);
        EXPECT_FLOAT_EQ(doc->data->GetPixel(c.x, c.y), c.expected);
        EXPECT_TRUE(doc->header->modified);
    }
}

TEST(GrayExpressions, InvertWithinTheRecordedRangeUpdatesTheHeader) {
    auto doc = gray(10, 5);
    const std::vector<float> before = pixels(*doc);
    grayEngine.EvaluateExpression(doc.get(), "dmax-pv");
    const std::vector<float> after = pixels(*doc);
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_FLOAT_EQ(after[i], 6 - before[i]) << i;
    EXPECT_FLOAT_EQ(doc->data->min, 0);
    EXPECT_FLOAT_EQ(doc->data->max, 10);
}

TEST(GrayExpressions, AnErrorLeavesTheDocumentWhole) {
    struct Case {
        const char* formula;
        int code;
    } cases[] = {
        {"pv/0", stxNumericError},
        {"1/(x-5)", stxNumericError},      // part-way along the first row
        {"1/(y-4)", stxNumericError},      // in the last row only
        {"pv*1e30*1e30", stxNumericError}, // no float holds it
        {"a=2+(a=3)", stxDuplicateIdentifier},
        {"pv+foo", stxUnknownIdentifier},
        {"", stxEmptyExpression},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        auto doc = gray(10, 5);
        const std::vector<float> before = pixels(*doc);
        EXPECT_EQ(errorOf([&] { grayEngine.EvaluateExpression(doc.get(), c.formula); }), c.code);
        EXPECT_EQ(pixels(*doc), before);
        EXPECT_FALSE(doc->header->modified) << "no header update";
    }
}

TEST(GrayExpressions, FirstFailingPixelIsReportedForEveryThreadCount) {
    // Row 37 fails by its column (pv/0 at x 80 is column 4), row 60 fails
    // earlier in the text (ln(0) at any x); row 37 comes first.
    const QString formula = "ln(60-y+(y-60)*(y-60))+pv/(x-80+(y-37)*(y-37))";
    auto ref = gray(300, 90);
    int col1 = 0, colAll = 0;
    int code1 = 0, codeAll = 0;
    withThreads(1,
                [&] { code1 = errorOf([&] { grayEngine.EvaluateExpression(ref.get(), formula); }, &col1); });
    codeAll = errorOf([&] { grayEngine.EvaluateExpression(ref.get(), formula); }, &colAll);
    EXPECT_EQ(code1, stxNumericError);
    EXPECT_EQ(codeAll, code1);
    EXPECT_EQ(colAll, col1);
    EXPECT_EQ(col1, formula.size() + 1)
        << "the division's column (it applies at the end), not the logarithm's";
}

TEST(GrayExpressions, SameResultForOneThreadAllThreadsAndTheReference) {
    const QString formulas[] = {"dmax-pv", "sqrt(abs(pv))*2+ln(pv+5)/3-pv*0.5",
                                "sin(x/7)*cos(y/3)^2+offset/1000", "round(pv*x/3)+trunc(y/4)-frac(pv/3)"};
    for (const QString& f : formulas) {
        SCOPED_TRACE(f.toStdString());
        auto one = gray(613, 97), all = gray(613, 97);
        const std::vector<float> src = pixels(*one);
        withThreads(1, [&] { grayEngine.EvaluateExpression(one.get(), f); });
        grayEngine.EvaluateExpression(all.get(), f);
        const std::vector<float> a = pixels(*one), b = pixels(*all);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
            << "thread count changed the result";
        // The range taken in the evaluator's pass gives the statistics a
        // separate pass gives.
        CCDData fresh;
        fresh.Assign(*all->data);
        fresh.ComputeHistogram();
        EXPECT_EQ(all->data->min, fresh.min);
        EXPECT_EQ(all->data->max, fresh.max);
        EXPECT_EQ(all->data->histogram, fresh.histogram);
        EXPECT_EQ(one->data->min, fresh.min);
        EXPECT_EQ(one->data->max, fresh.max);
        ReferenceExpression ref;
        ref.names = {{"dmin", -4}, {"dmax", 6}, {"width", 613}, {"height", 97}};
        for (int y = 0; y < 97; y += 5)
            for (int x = 0; x < 613; x += 3) {
                const std::size_t i = static_cast<std::size_t>(y) * 613 + x;
                ref.names["pv"] = src[i];
                ref.names["x"] = x;
                ref.names["y"] = y;
                ref.names["offset"] = static_cast<double>(i);
                ASSERT_EQ(a[i], static_cast<float>(ref.Evaluate(f))) << x << "," << y;
            }
    }
}

TEST(ColorExpressions, PassesRangesAndRounding) {
    struct Case {
        const char* red;
        const char* green;
        const char* blue;
        int x, y;
        int r, g, b;
    } cases[] = {
        {"rpv", "gpv", "bpv", 4, 3, 100, 30, 40},
        {"offset", "gpv", "bpv", 0, 0, 1, 0, 0},
        {"offset", "gpv", "bpv", 1, 0, 2, 0, 10},
        {"offset", "gpv", "bpv", 19, 14, 255, 140, 190}, // the 300th pixel
        {"bpv", "gpv", "255-bpv", 3, 0, 225, 0, 225},    // red sees the new blue
        {"gpv", "bpv*0+7", "bpv", 5, 5, 7, 7, 50},
        {"2.5", "3.5", "-5", 0, 0, 2, 4, 0},
        {"1e300", "0.5", "254.5", 0, 0, 255, 0, 254},
        {"rmax-rpv+1", "gmax", "bmin+bmax", 2, 2, 1, 140, 190},
        {"x+y*width", "height", "width", 3, 1, 23, 15, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.red) + " | " + c.green + " | " + c.blue);
        QImage img = picture(20, 15);
        colorEngine.Evaluate(&img, c.red, c.green, c.blue);
        const uchar* p = img.constScanLine(c.y) + 3 * c.x;
        EXPECT_EQ(p[2], c.r);
        EXPECT_EQ(p[1], c.g);
        EXPECT_EQ(p[0], c.b);
    }
}

TEST(ColorExpressions, AnErrorLeavesThePictureWhole) {
    const char* cases[][3] = {
        {"rpv/0", "gpv", "255-bpv"}, // blue and green passes ran first
        {"rpv", "gpv/(x-4)", "bpv"},
        {"rpv", "gpv", "nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        QImage img = picture(20, 15);
        const QImage before = img.copy();
        EXPECT_NE(errorOf([&] { colorEngine.Evaluate(&img, c[0], c[1], c[2]); }), 0);
        EXPECT_EQ(img, before);
    }
}

TEST(ColorExpressions, SameResultForOneThreadAndAll) {
    QImage one = picture(301, 77), all = picture(301, 77);
    const char* f[] = {"sqrt(rpv*gpv)+x/3", "round(offset/7)", "255-bpv*y/50"};
    withThreads(1, [&] { colorEngine.Evaluate(&one, f[0], f[1], f[2]); });
    colorEngine.Evaluate(&all, f[0], f[1], f[2]);
    EXPECT_EQ(one, all);
}
