// Splitting a 4096 x 4096 picture into float documents and blending two,
// beside the OpenCV calls doing the same work in the same run (warm).
#include "CCDFile.h"
#include "RGBImage.h"

#include <QImage>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;

QImage makePicture(unsigned seed) {
    QImage p(kSide, kSide, QImage::Format_BGR888);
    std::mt19937 rng(seed);
    for (int y = 0; y < kSide; ++y) {
        uchar* row = p.scanLine(y);
        for (int i = 0; i < kSide * 3; ++i) row[i] = static_cast<uchar>(rng());
    }
    return p;
}

QImage& pictureA() {
    static QImage p = makePicture(1);
    return p;
}
QImage& pictureB() {
    static QImage p = makePicture(2);
    return p;
}
cv::Mat matOf(QImage& p) { return cv::Mat(p.height(), p.width(), CV_8UC3, p.bits(), p.bytesPerLine()); }

RGBImage engine;

// A split always fills three new documents (Separate Colors makes fresh
// windows), so both sides write into fresh memory every time. The engine's
// figure includes the documents' headers and histograms.
void BM_Split_Engine_RGB(benchmark::State& s) {
    for (auto _ : s) {
        CCDFile d[3];
        engine.SplitRGB(&pictureA(), &d[0], &d[1], &d[2]);
    }
}
void BM_Split_Engine_HSV(benchmark::State& s) {
    for (auto _ : s) {
        CCDFile d[3];
        engine.SplitHSV(&pictureA(), &d[0], &d[1], &d[2]);
    }
}
void BM_Split_CV_split_convertTo(benchmark::State& s) {
    for (auto _ : s) {
        std::vector<cv::Mat> planes;
        cv::Mat f[3];
        cv::split(matOf(pictureA()), planes);
        for (int i = 0; i < 3; ++i) planes[i].convertTo(f[i], CV_32F);
    }
}
void BM_Split_CV_cvtColor_split_convertTo(benchmark::State& s) {
    for (auto _ : s) {
        std::vector<cv::Mat> planes;
        cv::Mat hsv, f[3];
        cv::cvtColor(matOf(pictureA()), hsv, cv::COLOR_BGR2HSV_FULL);
        cv::split(hsv, planes);
        for (int i = 0; i < 3; ++i) planes[i].convertTo(f[i], CV_32F);
    }
}
void BM_Blend_Engine(benchmark::State& s) {
    QImage r;
    const int mode = static_cast<int>(s.range(0));
    engine.Blend(&pictureA(), &pictureB(), mode, 25, &r);
    for (auto _ : s) engine.Blend(&pictureA(), &pictureB(), mode, 25, &r);
}
void BM_Blend_CV_addWeighted(benchmark::State& s) {
    cv::Mat r;
    for (auto _ : s) cv::addWeighted(matOf(pictureA()), 0.75, matOf(pictureB()), 0.25, 0.0, r);
}
void BM_Blend_CV_max(benchmark::State& s) {
    cv::Mat r;
    for (auto _ : s) cv::max(matOf(pictureA()), matOf(pictureB()), r);
}
void BM_Blend_CV_min(benchmark::State& s) {
    cv::Mat r;
    for (auto _ : s) cv::min(matOf(pictureA()), matOf(pictureB()), r);
}

// What one preview redraw of the colour dialogs costs on its 106 x 106
// patch: the operation on a fresh copy of the patch (the frame budget is 16 ms).
const QImage& patchSource() {
    static const QImage p = pictureA().copy(100, 100, 106, 106);
    return p;
}
void BM_Preview_HLS(benchmark::State& s) {
    for (auto _ : s) {
        QImage p = patchSource().copy();
        engine.AdjustHLS(&p, 45, 0.2f, -0.3f);
        benchmark::DoNotOptimize(p.constBits());
    }
}
void BM_Preview_BrightnessContrast(benchmark::State& s) {
    Endpoints_ e;
    e.white[2] = 200;
    for (auto _ : s) {
        QImage p = patchSource().copy();
        engine.AdjustBrightnessContrast(&p, 20.0f, -30.0f, e);
        benchmark::DoNotOptimize(p.constBits());
    }
}
void BM_Preview_Curves(benchmark::State& s) {
    std::uint8_t lut[256][3];
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < 3; ++k) lut[v][k] = static_cast<std::uint8_t>(255 - v);
    for (auto _ : s) {
        QImage p = patchSource().copy();
        engine.ApplyLUT(&p, lut);
        benchmark::DoNotOptimize(p.constBits());
    }
}

} // namespace

#define VEXI_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()
VEXI_BENCH(BM_Split_Engine_RGB);
VEXI_BENCH(BM_Split_CV_split_convertTo);
VEXI_BENCH(BM_Split_Engine_HSV);
VEXI_BENCH(BM_Split_CV_cvtColor_split_convertTo);
VEXI_BENCH(BM_Blend_Engine)->Arg(0)->Arg(3)->Arg(4)->Arg(1);
VEXI_BENCH(BM_Blend_CV_addWeighted);
VEXI_BENCH(BM_Blend_CV_max);
VEXI_BENCH(BM_Blend_CV_min);
BENCHMARK(BM_Preview_HLS)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Preview_BrightnessContrast)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Preview_Curves)->Unit(benchmark::kMicrosecond)->UseRealTime();
