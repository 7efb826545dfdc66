// Calibration and combining in the gray engine: the worked cases, the rules
// that keep results sound, and cross-checks against numpy.
#include "CCDFile.h"
#include "CombineKernels.h"
#include "Exception.h"
#include "VexiImage.h"
#include "vexu.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

VexiImage engine;

using Doc = std::unique_ptr<CCDFile>;

Doc filled(int w, int h, const std::function<float(int, int)>& value) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("frame.fit", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) doc->data->SetPixel(x, y, value(x, y));
    doc->UpdateHeader(false);
    return doc;
}

Doc constant(float v, int w = 4, int h = 3) {
    return filled(w, h, [v](int, int) { return v; });
}

std::vector<float> pixels(const CCDFile& doc) {
    const float* p = doc.data->Pixels();
    return std::vector<float>(p, p + static_cast<std::size_t>(doc.data->Width()) * doc.data->Height());
}

// Noise frames of one size with their own offsets, for the cross-checks.
std::vector<Doc> noiseFrames(int count, int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 25.0f);
    std::vector<Doc> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(filled(w, h, [&](int x, int y) { return 1000.0f + 3.0f * i + 0.5f * x - 0.25f * y + noise(rng); }));
    return frames;
}

struct ProcessResult {
    int exitCode = -1;
    std::string err;
};

ProcessResult python(const QStringList& args) {
    QProcess p;
    p.start("/usr/bin/python3", QStringList{VEXI_SOURCE_DIR "/tests/processing/multiimage/numpy_check.py"} + args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError().toStdString()};
}

void writeRaw(const std::string& path, const std::vector<const CCDFile*>& frames) {
    std::ofstream out(path, std::ios::binary);
    for (const CCDFile* f : frames)
        out.write(reinterpret_cast<const char*>(f->data->Pixels()),
                  static_cast<std::streamsize>(sizeof(float) * f->data->Width() * f->data->Height()));
}

std::vector<float> readRaw(const std::string& path, std::size_t n) {
    std::vector<float> v(n);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(sizeof(float) * n));
    EXPECT_TRUE(in.good()) << "numpy wrote no result to " << path;
    return v;
}

struct CombineCase {
    const char* name;
    int operation;
    float master;
    std::vector<float> images;
    float expected;
};

} // namespace

TEST(Combine, WorkedCases) {
    const CombineCase cases[] = {
        {"add", VexiImage::coAdd, 10, {4, 6}, 20.0f},
        {"subtract is floored at FLT_MIN", VexiImage::coSubtract, 10, {4, 6}, FLT_MIN},
        {"multiply", VexiImage::coMultiply, 10, {4, 6}, 240.0f},
        {"divide", VexiImage::coDivide, 10, {4, 6}, static_cast<float>(10.0 / 4.0 / 6.0)},
        {"divide skips zero values", VexiImage::coDivide, 10, {4, 0}, 2.5f},
        {"mean", VexiImage::coMean, 10, {4, 6}, static_cast<float>(20.0 / 3.0)},
        {"median", VexiImage::coMedian, 10, {4, 6}, 6.0f},
        {"median of two values is their mean", VexiImage::coMedian, 10, {5}, 7.5f},
        {"median of 1, 2, 3, 4 is the lower middle", VexiImage::coMedian, 1, {2, 3, 4}, 2.0f},
        {"median of five", VexiImage::coMedian, 9, {1, 7, 3, 5}, 5.0f},
        {"median with no image is the master", VexiImage::coMedian, 9, {}, 9.0f},
        {"unknown code keeps the master", 17, 10, {4, 6}, 10.0f},
        {"negative results floored", VexiImage::coAdd, -10, {2}, FLT_MIN},
        {"overflow clamped to FLT_MAX", VexiImage::coMultiply, 3e38f, {10}, FLT_MAX},
    };
    for (const CombineCase& c : cases) {
        Doc master = constant(c.master);
        std::vector<Doc> own;
        std::vector<CCDFile*> images;
        for (float v : c.images) {
            own.push_back(constant(v));
            images.push_back(own.back().get());
        }
        master->header->modified = false;
        engine.CombineImages(master.get(), images, c.operation, false, 1.0f, false, false);
        EXPECT_FLOAT_EQ(master->data->GetPixel(3, 2), c.expected) << c.name;
        EXPECT_TRUE(master->header->modified) << c.name;
        for (const Doc& d : own) EXPECT_EQ(d->data->GetPixel(0, 0), d->data->GetPixel(3, 2)) << c.name;
    }
}

TEST(Combine, SigmaRejection) {
    // The first pass of master 10 with 10, 10 and 100 at sigma 1: mean 32.5,
    // deviation 45, so the 100 goes.
    float stack[] = {10, 10, 100, 10};
    EXPECT_EQ(combine::SigmaRejectStack(stack, 4, 1.0, 1), 1);
    EXPECT_FLOAT_EQ(stack[2], 32.5f);
    EXPECT_FLOAT_EQ(stack[3], 10.0f) << "the master is never replaced";

    // Run to the end, the value is pulled down to 10.
    float full[] = {10, 10, 100, 10};
    const int passes = combine::SigmaRejectStack(full, 4, 1.0, combine::MaxRejectionPasses);
    EXPECT_LT(passes, combine::MaxRejectionPasses);
    EXPECT_NEAR(full[2], 10.0f, 1e-4f);

    // One-sided: a value far below the mean stays.
    float low[] = {10, 10, -500, 10, 10};
    combine::SigmaRejectStack(low, 5, 0.5, combine::MaxRejectionPasses);
    EXPECT_EQ(low[2], -500.0f);

    // Through the engine: the mean of the same stack ends close to 10.
    Doc master = constant(10);
    Doc a = constant(10), b = constant(10), c = constant(100);
    engine.CombineImages(master.get(), {a.get(), b.get(), c.get()}, VexiImage::coMean, true, 1.0f, false, false);
    EXPECT_NEAR(master->data->GetPixel(1, 1), 10.0f, 1e-4f);
}

TEST(Combine, RejectionEndsWhenReplacementsRoundToTheSameValue) {
    // Two noisy images and the master at sigma 0.5: many stacks reach a state
    // where the replacement rounds back to the value it replaces.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(1000.0f, 30.0f);
    int worst = 0;
    for (int i = 0; i < 20000; ++i) {
        float s[] = {noise(rng), noise(rng), noise(rng)};
        worst = std::max(worst, combine::SigmaRejectStack(s, 3, 0.5, combine::MaxRejectionPasses));
    }
    EXPECT_LT(worst, combine::MaxRejectionPasses) << "some stack never settled";

    std::vector<Doc> frames = noiseFrames(3, 64, 64, 11);
    engine.CombineImages(frames[0].get(), {frames[1].get(), frames[2].get()}, VexiImage::coMean, true, 0.5f,
                         false, false);
    EXPECT_GT(frames[0]->data->min, 800.0f);
}

TEST(Combine, Normalisation) {
    // Image minima 100 and 200, master minimum 50: each value is lowered by its
    // own image's minimum before the operation.
    Doc master = filled(4, 1, [](int x, int) { return x == 0 ? 50.0f : 60.0f; });
    Doc a = filled(4, 1, [](int x, int) { return x == 0 ? 100.0f : 130.0f; });
    Doc b = filled(4, 1, [](int x, int) { return x == 0 ? 200.0f : 205.0f; });
    engine.CombineImages(master.get(), {a.get(), b.get()}, VexiImage::coAdd, false, 1, true, false);
    EXPECT_FLOAT_EQ(master->data->GetPixel(1, 0), 10.0f + 30.0f + 5.0f);
    EXPECT_FLOAT_EQ(master->data->GetPixel(0, 0), FLT_MIN) << "all at their minima: 0, stored as FLT_MIN";

    // The median and the rejection see the lowered values too.
    master = filled(4, 1, [](int x, int) { return x == 0 ? 50.0f : 60.0f; });
    a = filled(4, 1, [](int x, int) { return x == 0 ? 100.0f : 130.0f; });
    b = filled(4, 1, [](int x, int) { return x == 0 ? 200.0f : 205.0f; });
    engine.CombineImages(master.get(), {a.get(), b.get()}, VexiImage::coMedian, false, 1, true, false);
    EXPECT_FLOAT_EQ(master->data->GetPixel(1, 0), 10.0f);

    struct RangeCase {
        const char* name;
        bool background;
        float imageValue;
        float expected;
    } cases[] = {
        {"the image minimum maps to the master minimum", false, 100.0f, 20.0f},
        {"the image maximum maps to the master maximum", false, 300.0f, 60.0f},
        {"the middle maps to the middle", false, 200.0f, 40.0f},
        {"with the background removed the minimum maps to FLT_MIN", true, 100.0f, FLT_MIN},
        {"with the background removed the maximum maps to the master's span", true, 300.0f, 40.0f},
    };
    for (const RangeCase& c : cases) {
        // The master ranges over 20..60, the image over 100..300; Add with a
        // master value at its minimum shows the mapped image value.
        Doc m = filled(3, 1, [](int x, int) { return x == 0 ? 20.0f : 60.0f; });
        Doc img = filled(3, 1, [&](int x, int) { return x == 0 ? c.imageValue : (x == 1 ? 100.0f : 300.0f); });
        engine.CombineImages(m.get(), {img.get()}, VexiImage::coAdd, false, 1, c.background, true);
        const float masterPart = c.background ? 0.0f : 20.0f;
        EXPECT_FLOAT_EQ(m->data->GetPixel(0, 0), c.expected + masterPart) << c.name;
    }
}

TEST(Combine, ImagesOfAnotherSizeCountZeroWhereTheyHaveNoPixel) {
    struct Case {
        const char* name;
        int operation;
        int w, h; // the image's size; the master is 4 x 4 of 10
        bool background;
        float inside, outside; // the results where the image has a pixel and where it has none
    } cases[] = {
        {"add, a smaller image", VexiImage::coAdd, 3, 2, false, 14.0f, 10.0f},
        {"mean, a smaller image", VexiImage::coMean, 3, 2, false, 7.0f, 5.0f},
        {"median of two, a smaller image", VexiImage::coMedian, 3, 2, false, 7.0f, 5.0f},
        {"add, a larger image's extra pixels unused", VexiImage::coAdd, 6, 5, false, 14.0f, 14.0f},
        {"add, a wider but shorter image", VexiImage::coAdd, 7, 3, false, 14.0f, 10.0f},
        // The missing 0.0 is lowered by the image's own minimum (4) too;
        // the master's minimum is 10, so master values become 0.
        {"background, missing pixels go below zero", VexiImage::coAdd, 3, 2, true, FLT_MIN, FLT_MIN},
    };
    for (const Case& c : cases) {
        Doc master = constant(10, 4, 4);
        Doc image = constant(4, c.w, c.h);
        engine.CombineImages(master.get(), {image.get()}, c.operation, false, 1, c.background, false);
        ASSERT_EQ(master->data->Width(), 4) << c.name << ": the master's size decides";
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool covered = x < c.w && y < c.h;
                EXPECT_FLOAT_EQ(master->data->GetPixel(x, y), covered ? c.inside : c.outside)
                    << c.name << " at " << x << "," << y;
            }
    }
}

TEST(Combine, MedianLeavesBlankValuesOut) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<float> values; // the master's value last
        float expected;
    } cases[] = {
        {"one blank among four", {10, nan, 4, 6}, 6.0f},
        {"one blank among four, other order", {nan, 4, 6, 10}, 6.0f},
        {"blank master", {10, 4, 6, nan}, 6.0f},
        {"two values left, their mean", {10, nan, nan, 4}, 7.0f},
        {"master and one blank image: the master", {nan, 9}, 9.0f},
        {"even count left takes the lower middle", {1, nan, 2, 3, 4}, 2.0f},
        {"all blank is floored as every result", {nan, nan, nan}, FLT_MIN},
    };
    for (const Case& c : cases) {
        // Every rotation of the values gives the same median.
        const std::size_t count = c.values.size();
        for (std::size_t turn = 0; turn < count; ++turn) {
            std::vector<float> v(count);
            for (std::size_t i = 0; i < count; ++i) v[i] = c.values[(i + turn) % count];
            // Blanks in one column of a wider frame: the other pixels keep
            // the network's path.
            Doc master = filled(130, 2, [&](int x, int) { return x == 129 ? v.back() : 5.0f; });
            std::vector<Doc> own;
            std::vector<CCDFile*> images;
            for (std::size_t i = 0; i + 1 < count; ++i) {
                own.push_back(filled(130, 2, [&](int x, int) { return x == 129 ? v[i] : 5.0f; }));
                images.push_back(own.back().get());
            }
            engine.CombineImages(master.get(), images, VexiImage::coMedian, false, 1, false, false);
            EXPECT_EQ(master->data->GetPixel(129, 1), c.expected) << c.name << ", turned " << turn;
            EXPECT_EQ(master->data->GetPixel(128, 1), 5.0f) << c.name << ", turned " << turn;
        }
    }
}

TEST(Combine, StacksOfHundredsOfImages) {
    // 300 images and the master: the mean exactly, the median beyond the
    // networks' reach against the plain selection.
    const int images = 300;
    Doc master = filled(9, 5, [](int x, int y) { return 1000.0f + x + y; });
    std::vector<Doc> own;
    std::vector<CCDFile*> list;
    for (int i = 0; i < images; ++i) {
        own.push_back(filled(9, 5, [i](int x, int y) { return static_cast<float>((i * 37 + x * 11 + y * 5) % 301); }));
        list.push_back(own.back().get());
    }
    for (int op : {VexiImage::coMean, VexiImage::coMedian}) {
        Doc target = filled(9, 5, [](int x, int y) { return 1000.0f + x + y; });
        engine.CombineImages(target.get(), list, op, false, 1, false, false);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x) {
                std::vector<float> v;
                double sum = master->data->GetPixel(x, y);
                for (const Doc& d : own) {
                    v.push_back(d->data->GetPixel(x, y));
                    sum += v.back();
                }
                v.push_back(master->data->GetPixel(x, y));
                std::sort(v.begin(), v.end());
                const float expected = op == VexiImage::coMean ? static_cast<float>(sum / (images + 1))
                                                               : v[static_cast<std::size_t>(combine::MedianRank(images + 1))];
                ASSERT_EQ(target->data->GetPixel(x, y), expected) << "operation " << op << " at " << x << "," << y;
            }
    }
}

TEST(Combine, SameResultForEveryThreadCount) {
    for (int op : {VexiImage::coAdd, VexiImage::coMean, VexiImage::coMedian}) {
        for (bool reject : {false, true}) {
            std::vector<Doc> a = noiseFrames(6, 300, 257, 3), b = noiseFrames(6, 300, 257, 3);
            const int threads = cv::getNumThreads();
            cv::setNumThreads(1);
            engine.CombineImages(a[0].get(), {a[1].get(), a[2].get(), a[3].get(), a[4].get(), a[5].get()}, op, reject,
                                 1.0f, true, true);
            cv::setNumThreads(threads);
            engine.CombineImages(b[0].get(), {b[1].get(), b[2].get(), b[3].get(), b[4].get(), b[5].get()}, op, reject,
                                 1.0f, true, true);
            const std::vector<float> pa = pixels(*a[0]), pb = pixels(*b[0]);
            EXPECT_EQ(std::memcmp(pa.data(), pb.data(), sizeof(float) * pa.size()), 0)
                << "operation " << op << ", rejection " << reject;
        }
    }
}

TEST(Combine, MedianMatchesNumpyBitForBit) {
    for (int frames : {3, 7, 21}) {
        const int w = 131, h = 67;
        std::vector<Doc> docs = noiseFrames(frames, w, h, 100 + frames);
        QTemporaryDir dir;
        const std::string in = dir.filePath("in.raw").toStdString(), out = dir.filePath("out.raw").toStdString();
        std::vector<const CCDFile*> all;
        for (const Doc& d : docs) all.push_back(d.get());
        writeRaw(in, all);
        const ProcessResult r = python({"median", QString::number(w), QString::number(h), QString::number(frames),
                                        QString::fromStdString(in), QString::fromStdString(out)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<float> expected = readRaw(out, static_cast<std::size_t>(w) * h);

        // The master holds frame 0; the images are the others.
        std::vector<CCDFile*> images;
        for (int i = 1; i < frames; ++i) images.push_back(docs[static_cast<std::size_t>(i)].get());
        engine.CombineImages(docs[0].get(), images, VexiImage::coMedian, false, 1, false, false);
        const std::vector<float> got = pixels(*docs[0]);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (std::memcmp(&got[i], &expected[i], sizeof(float)) != 0) ++differ;
        EXPECT_EQ(differ, 0u) << frames << " frames: first pixel " << got[0] << " against numpy's " << expected[0];
    }
}

TEST(Combine, SelectionNetworkFindsTheRankForEveryOrder) {
    std::mt19937 rng(5);
    for (int count = 2; count <= 40; ++count) {
        const int rank = combine::MedianRank(count);
        const auto net = combine::SelectionNetwork(count, rank);
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<float> v(static_cast<std::size_t>(count));
            for (float& x : v) x = static_cast<float>(rng() % 7); // ties on purpose
            std::vector<float> sorted = v;
            std::sort(sorted.begin(), sorted.end());
            for (auto [a, b] : net)
                if (v[b] < v[a]) std::swap(v[a], v[b]);
            ASSERT_EQ(v[static_cast<std::size_t>(rank)], sorted[static_cast<std::size_t>(rank)]) << count << " values";
        }
    }
}

struct CalibrationCase {
    const char* name;
    int w, h;
    float image, bias, dark, flat; // NaN: frame not given
    float expected;
};

TEST(Calibrate, WorkedCases) {
    const float none = std::nanf("");
    const CalibrationCase cases[] = {
        {"bias subtracted", 20, 20, 100, 30, none, none, 70},
        {"dark subtracted unscaled", 20, 20, 100, none, 45, none, 55},
        {"bias then dark", 20, 20, 100, 30, 20, none, 50},
        {"wholly below the bias becomes FLT_MIN", 20, 20, 10, 30, none, none, FLT_MIN},
        {"below the dark becomes FLT_MIN", 20, 20, 10, none, 10, none, FLT_MIN},
        // A constant flat c multiplies by m / c; on a constant image inside
        // the box, m is the image's own value.
        {"constant flat multiplies by m / c", 200, 200, 50, none, none, 4, 50.0f * 50.0f / 4.0f},
        // A 60 x 100 image: the box runs from x = -20 to 79, 40 of its columns
        // outside count 0, so m = 6 for a value of 10.
        {"narrow image's box counts zeros", 60, 100, 10, none, none, 1, 60.0f},
        {"zero flat pixels stay", 200, 200, 50, none, none, 0, 50},
        {"flat values at FLT_MIN stay", 200, 200, 50, none, none, FLT_MIN, 50},
        {"negative flat values stay", 200, 200, 50, none, none, -2, 50},
        {"no frame leaves the pixels", 20, 20, 42, none, none, none, 42},
    };
    for (const CalibrationCase& c : cases) {
        Doc img = constant(c.image, c.w, c.h);
        Doc bias = std::isnan(c.bias) ? nullptr : constant(c.bias, c.w, c.h);
        Doc dark = std::isnan(c.dark) ? nullptr : constant(c.dark, c.w, c.h);
        Doc flat = std::isnan(c.flat) ? nullptr : constant(c.flat, c.w, c.h);
        img->header->modified = false;
        engine.CalibrateImage(img.get(), bias.get(), dark.get(), flat.get());
        EXPECT_FLOAT_EQ(img->data->GetPixel(c.w - 1, c.h - 1), c.expected) << c.name;
        EXPECT_TRUE(img->header->modified) << c.name;
    }
}

TEST(Calibrate, FlatFlooredBySubtractionDoesNotOverflow) {
    // A flat that went through the bias subtraction itself carries FLT_MIN
    // where it was dark; those pixels keep their value instead of infinity.
    Doc img = constant(1000, 120, 120);
    Doc bias = constant(100, 120, 120);
    Doc flat = filled(120, 120, [](int x, int) { return x < 10 ? 50.0f : 200.0f; });
    engine.CalibrateImage(flat.get(), bias.get(), nullptr, nullptr);
    ASSERT_EQ(flat->data->GetPixel(0, 0), FLT_MIN);
    engine.CalibrateImage(img.get(), nullptr, nullptr, flat.get());
    EXPECT_EQ(img->data->GetPixel(0, 0), 1000.0f);
    EXPECT_TRUE(std::isfinite(img->data->max));
    EXPECT_FLOAT_EQ(img->data->GetPixel(60, 60), 10000.0f) << "m / f = 10 where the flat is 100";
}

TEST(Calibrate, ProductsBeyondTheFloatRangeAreHeldAtFltMax) {
    // A flat pixel just above FLT_MIN makes m / f overflow a float; the
    // result is held at the top of the stored range, never infinite.
    Doc img = constant(1000, 120, 120);
    Doc flat = filled(120, 120, [](int x, int) { return x == 0 ? 2e-38f : 100.0f; });
    engine.CalibrateImage(img.get(), nullptr, nullptr, flat.get());
    EXPECT_EQ(img->data->GetPixel(0, 5), FLT_MAX);
    EXPECT_FLOAT_EQ(img->data->GetPixel(1, 5), 10000.0f);
    EXPECT_TRUE(std::isfinite(img->data->max));
    EXPECT_EQ(img->data->max, FLT_MAX);
}

namespace {

// The calibration as written: one pixel at a time in double precision.
void referenceCalibrate(CCDFile* doc, const CCDFile* bias, const CCDFile* dark, const CCDFile* flat) {
    float* v = doc->data->Pixels();
    const std::size_t n = static_cast<std::size_t>(doc->data->Width()) * doc->data->Height();
    auto clamp = [](double d) {
        if (!(d >= FLT_MIN)) d = FLT_MIN;
        if (d > FLT_MAX) d = FLT_MAX;
        return static_cast<float>(d);
    };
    for (const CCDFile* frame : {bias, dark})
        if (frame)
            for (std::size_t i = 0; i < n; ++i) v[i] = clamp(static_cast<double>(v[i]) - frame->data->Pixels()[i]);
    if (flat) {
        const int cx = doc->data->Width() / 2, cy = doc->data->Height() / 2;
        const TRect box{cx - 50, cy - 50, cx + 50, cy + 50};
        double m = 0;
        engine.RegionStatistics(doc, &box, &m, nullptr, nullptr, nullptr, nullptr);
        for (std::size_t i = 0; i < n; ++i) {
            const float f = flat->data->Pixels()[i];
            if (!(f > FLT_MIN)) continue;
            const double r = (m / f) * v[i];
            v[i] = static_cast<float>(std::clamp(r, -double(FLT_MAX), double(FLT_MAX)));
        }
    }
    doc->UpdateHeader(true);
}

} // namespace

TEST(Calibrate, MatchesThePlainReference) {
    // Noise around the frames' levels with the awkward values mixed in:
    // below the bias, blanks, infinities, zero, FLT_MIN and tiny flat pixels.
    const int w = 263, h = 149;
    const float specials[] = {std::nanf(""), INFINITY, -INFINITY, 0.0f, FLT_MIN, 2e-38f, -5.0f, FLT_MAX, 1e-30f};
    std::mt19937 rng(13);
    std::normal_distribution<float> noise(0.0f, 200.0f);
    auto frame = [&](float level) {
        return filled(w, h, [&, level](int x, int y) {
            return (x * 7 + y * 3) % 97 == 0 ? specials[static_cast<std::size_t>(x + y) % std::size(specials)]
                                             : level + noise(rng);
        });
    };
    struct Case {
        const char* name;
        bool bias, dark, flat;
    } cases[] = {{"bias", true, false, false},   {"dark", false, true, false},    {"flat", false, false, true},
                 {"bias and flat", true, false, true}, {"all three", true, true, true}};
    for (const Case& c : cases) {
        Doc bias = frame(300), dark = frame(40), flat = frame(20000);
        Doc fast = frame(900);
        Doc slow = std::make_unique<CCDFile>();
        slow->Assign(*fast);
        engine.CalibrateImage(fast.get(), c.bias ? bias.get() : nullptr, c.dark ? dark.get() : nullptr,
                              c.flat ? flat.get() : nullptr);
        referenceCalibrate(slow.get(), c.bias ? bias.get() : nullptr, c.dark ? dark.get() : nullptr,
                           c.flat ? flat.get() : nullptr);
        const std::vector<float> a = pixels(*fast), b = pixels(*slow);
        std::size_t differ = 0, first = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !differ++) first = i;
        EXPECT_EQ(differ, 0u) << c.name << ": pixel " << first << " is " << a[first] << ", not " << b[first];
    }
}

TEST(Calibrate, SameResultForEveryThreadCount) {
    const int w = 301, h = 263;
    std::mt19937 rng(9);
    std::normal_distribution<float> noise(0.0f, 40.0f);
    Doc bias = filled(w, h, [&](int, int) { return 300.0f + noise(rng); });
    Doc dark = filled(w, h, [&](int, int) { return 30.0f + noise(rng); });
    Doc flat = filled(w, h, [&](int x, int) { return x % 17 == 0 ? 0.0f : 20000.0f + 10.0f * noise(rng); });
    std::vector<Doc> a = noiseFrames(1, w, h, 4), b = noiseFrames(1, w, h, 4);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    engine.CalibrateImage(a[0].get(), bias.get(), dark.get(), flat.get());
    cv::setNumThreads(threads);
    engine.CalibrateImage(b[0].get(), bias.get(), dark.get(), flat.get());
    const std::vector<float> pa = pixels(*a[0]), pb = pixels(*b[0]);
    EXPECT_EQ(std::memcmp(pa.data(), pb.data(), sizeof(float) * pa.size()), 0);
}

TEST(Calibrate, FrameOfAnotherSizeChangesNothing) {
    struct Case {
        const char* name;
        int which; // 0 bias, 1 dark, 2 flat
    } cases[] = {{"bias", 0}, {"dark", 1}, {"flat", 2}};
    for (const Case& c : cases) {
        Doc img = constant(100, 20, 20);
        Doc good = constant(10, 20, 20), bad = constant(10, 21, 20);
        CCDFile* frames[3] = {good.get(), good.get(), good.get()};
        frames[c.which] = bad.get();
        const std::vector<float> before = pixels(*img);
        img->header->modified = false;
        try {
            engine.CalibrateImage(img.get(), frames[0], frames[1], frames[2]);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), std::string("Images must be same width and height. the ") + c.name +
                                       " frame is 21 x 20, the image is 20 x 20.");
        }
        EXPECT_EQ(pixels(*img), before) << c.name;
        EXPECT_FALSE(img->header->modified) << c.name;
    }
}

TEST(Calibrate, SyntheticFrameSetMatchesNumpy) {
    const int w = 257, h = 181;
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 4.0f);
    Doc bias = filled(w, h, [&](int, int) { return 300.0f + noise(rng); });
    Doc dark = filled(w, h, [&](int x, int y) { return 20.0f + 0.01f * x * y / 100.0f + noise(rng); });
    // A vignetted flat with a gradient, a dead column and dust.
    Doc flat = filled(w, h, [&](int x, int y) {
        if (x == 17) return 0.0f;
        const double dx = x - w / 2.0, dy = y - h / 2.0;
        return static_cast<float>(20000.0 * (1.0 - 0.3 * (dx * dx + dy * dy) / (w * w)) * (0.9 + 0.2 * x / w));
    });
    Doc img = filled(w, h, [&](int x, int y) {
        return 300.0f + 20.0f + 500.0f * (0.9f + 0.2f * x / w) + noise(rng) + (y < 3 ? -600.0f : 0.0f);
    });
    QTemporaryDir dir;
    auto path = [&](const char* n) { return dir.filePath(n).toStdString(); };
    writeRaw(path("img"), {img.get()});
    writeRaw(path("bias"), {bias.get()});
    writeRaw(path("dark"), {dark.get()});
    writeRaw(path("flat"), {flat.get()});
    const ProcessResult r = python({"calibrate", QString::number(w), QString::number(h), dir.filePath("img"),
                                    dir.filePath("bias"), dir.filePath("dark"), dir.filePath("flat"),
                                    dir.filePath("out")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<float> expected = readRaw(path("out"), static_cast<std::size_t>(w) * h);

    engine.CalibrateImage(img.get(), bias.get(), dark.get(), flat.get());
    const std::vector<float> got = pixels(*img);
    double worst = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double rel = std::abs(static_cast<double>(got[i]) - expected[i]) / std::max(1e-30, std::abs(double(expected[i])));
        if (rel > worst) {
            worst = rel;
            at = i;
        }
    }
    EXPECT_LE(worst, 1e-6) << "pixel " << at << ": " << got[at] << " against numpy's " << expected[at];
}

namespace {

// The combine as written: one pixel at a time through the numeric library,
// statistics taken on a copy so every value keeps its image.
void referenceCombine(CCDFile* target, const std::vector<CCDFile*>& images, int op, bool reject, float sigma,
                      bool background, bool range) {
    const int w = target->data->Width(), h = target->data->Height(), n = static_cast<int>(images.size());
    const float mMin = target->data->min, mMax = target->data->max;
    std::vector<float> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::vector<float> v(static_cast<std::size_t>(n) + 1);
            double m = target->data->GetPixel(x, y);
            if (background) m -= mMin;
            for (int i = 0; i < n; ++i) {
                const CCDData& d = *images[static_cast<std::size_t>(i)]->data;
                float vi = d.GetPixel(x, y);
                if (background) vi = vi - d.min;
                if (range)
                    vi = static_cast<float>(background ? _Scale(0.0f, mMax - mMin, vi, 0.0f, d.max - d.min)
                                                       : _Scale(mMin, mMax, vi, d.min, d.max));
                v[static_cast<std::size_t>(i)] = vi;
            }
            v[static_cast<std::size_t>(n)] = static_cast<float>(m);
            if (reject) {
                for (int pass = 0; pass < combine::MaxRejectionPasses; ++pass) {
                    std::vector<float> copy = v;
                    double mean = 0, median = 0, sd = 0;
                    float mn = 0, mx = 0;
                    _Statistics(copy.data(), n + 1, &mean, &median, &sd, &mn, &mx);
                    bool changed = false;
                    for (int i = 0; i < n; ++i)
                        if (v[static_cast<std::size_t>(i)] - mean > sigma * sd) {
                            changed |= v[static_cast<std::size_t>(i)] != static_cast<float>(mean);
                            v[static_cast<std::size_t>(i)] = static_cast<float>(mean);
                        }
                    if (!changed) break;
                }
            }
            double r = m;
            if (op == VexiImage::coMedian) {
                std::vector<float> copy;
                for (float x : v)
                    if (!std::isnan(x)) copy.push_back(x);
                r = copy.empty() ? std::nan("") : _Median(copy.data(), static_cast<int>(copy.size()));
            } else if (op == VexiImage::coMean) {
                double sum = 0;
                for (int i = 0; i < n; ++i) sum += v[static_cast<std::size_t>(i)];
                r = (r + sum) / (n + 1);
            } else {
                for (int i = 0; i < n; ++i) {
                    const float vi = v[static_cast<std::size_t>(i)];
                    if (op == VexiImage::coAdd) r += vi;
                    if (op == VexiImage::coSubtract) r -= vi;
                    if (op == VexiImage::coMultiply) r *= vi;
                    if (op == VexiImage::coDivide && vi != 0.0f) r /= vi;
                }
            }
            if (!(r >= FLT_MIN)) r = FLT_MIN;
            if (r > FLT_MAX) r = FLT_MAX;
            out[static_cast<std::size_t>(y) * w + x] = static_cast<float>(r);
        }
    std::memcpy(target->data->Pixels(), out.data(), out.size() * sizeof(float));
    target->UpdateHeader(true);
}

} // namespace

TEST(Combine, MatchesThePlainReferenceForEveryOption) {
    for (int op = 0; op <= 5; ++op)
        for (int flags = 0; flags < 16; ++flags) {
            const bool reject = flags & 1, background = flags & 2, range = flags & 4, awkward = flags & 8;
            // An odd width, so the last block of a row is partial.
            std::vector<Doc> fast = noiseFrames(5, 203, 37, 21 + op), slow = noiseFrames(5, 203, 37, 21 + op);
            if (awkward) {
                // A smaller and a larger image, and blank pixels.
                for (std::vector<Doc>* set : {&fast, &slow}) {
                    (*set)[2] = filled(150, 30, [](int x, int y) { return 900.0f + x - y; });
                    (*set)[3] = filled(260, 41, [](int x, int y) { return 1100.0f - x + 2 * y; });
                    for (int x = 0; x < 203; x += 13) (*set)[1]->data->SetPixel(x, x % 37, std::nanf(""));
                    (*set)[4]->data->SetPixel(5, 5, std::nanf(""));
                    (*set)[1]->UpdateHeader(false);
                    (*set)[4]->UpdateHeader(false);
                }
            }
            auto rest = [](std::vector<Doc>& d) {
                return std::vector<CCDFile*>{d[1].get(), d[2].get(), d[3].get(), d[4].get()};
            };
            engine.CombineImages(fast[0].get(), rest(fast), op, reject, 0.8f, background, range);
            referenceCombine(slow[0].get(), rest(slow), op, reject, 0.8f, background, range);
            const std::vector<float> a = pixels(*fast[0]), b = pixels(*slow[0]);
            std::size_t differ = 0, first = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !differ++) first = i;
            EXPECT_EQ(differ, 0u) << "operation " << op << ", rejection " << reject << ", background " << background
                                  << ", range " << range << ", sizes and blanks " << awkward << ": pixel " << first << " is " << a[first] << ", not "
                                  << b[first];
        }
}

TEST(Combine, DeepStacksWorkedInRowSegmentsMatchThePlainReference) {
    // Deep stacks stage a row in several segments: a median through the
    // networks (250 values) and beyond them (400), and the rejected mean.
    struct Case {
        int frames, op;
        bool reject;
    } cases[] = {{250, VexiImage::coMedian, false}, {400, VexiImage::coMedian, false}, {250, VexiImage::coMean, true}};
    for (const Case& c : cases) {
        std::vector<Doc> fast = noiseFrames(c.frames, 300, 3, 40 + c.frames), slow = noiseFrames(c.frames, 300, 3, 40 + c.frames);
        auto rest = [](std::vector<Doc>& d) {
            std::vector<CCDFile*> list;
            for (std::size_t i = 1; i < d.size(); ++i) list.push_back(d[i].get());
            return list;
        };
        engine.CombineImages(fast[0].get(), rest(fast), c.op, c.reject, 1.0f, true, false);
        referenceCombine(slow[0].get(), rest(slow), c.op, c.reject, 1.0f, true, false);
        const std::vector<float> a = pixels(*fast[0]), b = pixels(*slow[0]);
        std::size_t differ = 0, first = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !differ++) first = i;
        EXPECT_EQ(differ, 0u) << c.frames << " frames, operation " << c.op << ": pixel " << first << " is " << a[first]
                              << ", not " << b[first];
    }
}
