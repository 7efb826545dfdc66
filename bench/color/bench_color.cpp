// The colour engine's tonal operations on a 4096 x 4096 picture, each beside
// its OpenCV equivalent in the same run.
#include "RGBImage.h"

#include <QImage>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>

namespace {

constexpr int kSide = 4096;

QImage& picture() {
    static QImage img = [] {
        QImage p(kSide, kSide, QImage::Format_BGR888);
        std::mt19937 rng(7);
        for (int y = 0; y < kSide; ++y) {
            uchar* row = p.scanLine(y);
            for (int i = 0; i < kSide * 3; ++i)
                row[i] = uchar(rng() & 255);
        }
        return p;
    }();
    return img;
}

cv::Mat matOf(QImage& p) {
    return cv::Mat(p.height(), p.width(), CV_8UC3, p.bits(), static_cast<std::size_t>(p.bytesPerLine()));
}

RGBImage engine;

void pixels(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSide) * kSide);
}

void BM_ApplyLUT(benchmark::State& state) {
    std::uint8_t table[256][3];
    for (int v = 0; v < 256; ++v)
        table[v][0] = table[v][1] = table[v][2] = uchar(255 - v);
    for (auto _ : state)
        engine.ApplyLUT(&picture(), table);
    pixels(state);
}

void BM_CvLUT(benchmark::State& state) {
    cv::Mat m = matOf(picture());
    cv::Mat lut(1, 256, CV_8UC3);
    for (int v = 0; v < 256; ++v)
        lut.at<cv::Vec3b>(0, v) = cv::Vec3b(uchar(255 - v), uchar(255 - v), uchar(255 - v));
    for (auto _ : state)
        cv::LUT(m, lut, m);
    pixels(state);
}

void BM_Invert(benchmark::State& state) {
    for (auto _ : state)
        engine.Invert(&picture());
    pixels(state);
}

void BM_CvBitwiseNot(benchmark::State& state) {
    cv::Mat m = matOf(picture());
    for (auto _ : state)
        cv::bitwise_not(m, m);
    pixels(state);
}

void BM_AddScalar(benchmark::State& state) {
    bool up = true;
    for (auto _ : state) {
        engine.AddScalar(&picture(), up ? 20.0f : -20.0f);
        up = !up;
    }
    pixels(state);
}

void BM_CvAddSaturate(benchmark::State& state) {
    cv::Mat m = matOf(picture());
    bool up = true;
    for (auto _ : state) {
        if (up)
            cv::add(m, cv::Scalar::all(20), m);
        else
            cv::subtract(m, cv::Scalar::all(20), m);
        up = !up;
    }
    pixels(state);
}

void BM_BrightnessContrast(benchmark::State& state) {
    for (auto _ : state)
        engine.AdjustBrightnessContrast(&picture(), 5.0f, 10.0f, Endpoints_{});
    pixels(state);
}

// The brightness and contrast operation needs the mean first: its peer is a
// mean and a table pass.
void BM_CvMeanLUT(benchmark::State& state) {
    cv::Mat m = matOf(picture());
    cv::Mat lut(1, 256, CV_8UC3);
    for (auto _ : state) {
        const cv::Scalar mean = cv::mean(m);
        for (int v = 0; v < 256; ++v) {
            const uchar o = cv::saturate_cast<uchar>(v * 1.1 + 5 - mean[1] * 0.1);
            lut.at<cv::Vec3b>(0, v) = cv::Vec3b(o, o, o);
        }
        cv::LUT(m, lut, m);
    }
    pixels(state);
}

void BM_AdjustHLS(benchmark::State& state) {
    for (auto _ : state)
        engine.AdjustHLS(&picture(), 30, 0.05f, -0.05f);
    pixels(state);
}

void BM_CvHLSRoundTrip(benchmark::State& state) {
    cv::Mat m = matOf(picture()), hls;
    for (auto _ : state) {
        cv::cvtColor(m, hls, cv::COLOR_BGR2HLS_FULL);
        cv::cvtColor(hls, m, cv::COLOR_HLS2BGR_FULL);
    }
    pixels(state);
}

} // namespace

#define COLOR_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()
COLOR_BENCH(BM_ApplyLUT);
COLOR_BENCH(BM_CvLUT);
COLOR_BENCH(BM_Invert);
COLOR_BENCH(BM_CvBitwiseNot);
COLOR_BENCH(BM_AddScalar);
COLOR_BENCH(BM_CvAddSaturate);
COLOR_BENCH(BM_BrightnessContrast);
COLOR_BENCH(BM_CvMeanLUT);
COLOR_BENCH(BM_AdjustHLS);
COLOR_BENCH(BM_CvHLSRoundTrip);
