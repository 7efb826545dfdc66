// Rotation and resize beside OpenCV in the same run. Buffers are allocated
// and touched once before timing (warm), as the engines reuse theirs.
#include "CCDFile.h"
#include "Resample.h"
#include "VexiImage.h"
#include "Warp.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int N = 4096;

cv::Mat floatFrame() {
    cv::Mat m(N, N, CV_32F);
    cv::randu(m, 0.0, 60000.0);
    return m;
}

cv::Mat colourFrame(int side) {
    cv::Mat m(side, side, CV_8UC3);
    cv::randu(m, 0, 256);
    return m;
}

// 17 degrees about the centre, as the Rotate command asks.
void ourRotate(benchmark::State& state) {
    static const cv::Mat src = floatFrame();
    cv::Mat dst(N, N, CV_32F, cv::Scalar(0));
    const auto inv = vexwarp::RotationAbout(N / 2.0, N / 2.0, 17.0).Inverse();
    for (auto _ : state) {
        vexwarp::WarpAffine({src.ptr<float>(), N, N, static_cast<std::ptrdiff_t>(src.step)},
                            {dst.ptr<float>(), N, N, static_cast<std::ptrdiff_t>(dst.step)}, inv,
                            static_cast<int>(state.range(0)), 0.0f);
        benchmark::DoNotOptimize(dst.data);
    }
}

void cvRotate(benchmark::State& state) {
    static const cv::Mat src = floatFrame();
    cv::Mat dst(N, N, CV_32F, cv::Scalar(0));
    // OpenCV's angle is counter-clockwise too.
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(N / 2.0f, N / 2.0f), 17.0, 1.0);
    const int flag = state.range(0) == 1 ? cv::INTER_LINEAR : cv::INTER_CUBIC;
    for (auto _ : state) {
        cv::warpAffine(src, dst, m, dst.size(), flag, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::DoNotOptimize(dst.data);
    }
}

// Colour rotation of a 4096 x 4096 picture by 17 degrees.
void ourRotateColour(benchmark::State& state) {
    static const cv::Mat src = colourFrame(N);
    cv::Mat dst(N, N, CV_8UC3, cv::Scalar(0));
    const auto inv = vexwarp::RotationAbout(N / 2.0, N / 2.0, 17.0).Inverse();
    const std::uint8_t fill[3] = {0, 0, 0};
    for (auto _ : state) {
        vexwarp::WarpAffineBGR({src.data, N, N, static_cast<std::ptrdiff_t>(src.step)},
                               {dst.data, N, N, static_cast<std::ptrdiff_t>(dst.step)}, inv,
                               static_cast<int>(state.range(0)), fill);
        benchmark::DoNotOptimize(dst.data);
    }
}

void cvRotateColour(benchmark::State& state) {
    static const cv::Mat src = colourFrame(N);
    cv::Mat dst(N, N, CV_8UC3, cv::Scalar(0));
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(N / 2.0f, N / 2.0f), 17.0, 1.0);
    const int flag = state.range(0) == 1 ? cv::INTER_LINEAR : cv::INTER_CUBIC;
    for (auto _ : state) {
        cv::warpAffine(src, dst, m, dst.size(), flag, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::DoNotOptimize(dst.data);
    }
}

// Gray resize of a 4096 x 4096 float frame to 3000 x 3000, as the gray
// Resize command resamples (interpolation, no filtering).
void ourResizeGray(benchmark::State& state) {
    static const cv::Mat src = floatFrame();
    cv::Mat dst(3000, 3000, CV_32F, cv::Scalar(0));
    for (auto _ : state) {
        vexwarp::Resize({src.ptr<float>(), N, N, static_cast<std::ptrdiff_t>(src.step)},
                        {dst.ptr<float>(), 3000, 3000, static_cast<std::ptrdiff_t>(dst.step)},
                        static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(dst.data);
    }
}

void cvResizeGray(benchmark::State& state) {
    static const cv::Mat src = floatFrame();
    cv::Mat dst(3000, 3000, CV_32F, cv::Scalar(0));
    const int flag = state.range(0) == 1 ? cv::INTER_LINEAR : cv::INTER_CUBIC;
    for (auto _ : state) {
        cv::resize(src, dst, dst.size(), 0, 0, flag);
        benchmark::DoNotOptimize(dst.data);
    }
}

// Colour resize: range(0) = our filter, range(1) = 1 to grow 2048 -> 3000,
// 0 to shrink 4096 -> 2731.
void ourResize(benchmark::State& state) {
    const bool grow = state.range(1) == 1;
    static const cv::Mat small = colourFrame(2048), large = colourFrame(4096);
    const cv::Mat& src = grow ? small : large;
    const int out = grow ? 3000 : 2731;
    cv::Mat dst(out, out, CV_8UC3, cv::Scalar(0));
    for (auto _ : state) {
        vexresample::ResizeBGR({src.data, src.cols, src.rows, static_cast<std::ptrdiff_t>(src.step)},
                               {dst.data, out, out, static_cast<std::ptrdiff_t>(dst.step)},
                               static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(dst.data);
    }
}

void cvResize(benchmark::State& state) {
    const bool grow = state.range(1) == 1;
    static const cv::Mat small = colourFrame(2048), large = colourFrame(4096);
    const cv::Mat& src = grow ? small : large;
    const int out = grow ? 3000 : 2731;
    cv::Mat dst(out, out, CV_8UC3, cv::Scalar(0));
    for (auto _ : state) {
        cv::resize(src, dst, dst.size(), 0, 0, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(dst.data);
    }
}

} // namespace

// 1 linear, 2 cubic.
BENCHMARK(ourRotate)->ArgName("interp")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cvRotate)->ArgName("interp")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ourRotateColour)->ArgName("interp")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cvRotateColour)->ArgName("interp")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
// Filters 0 Triangle .. 5 Mitchell; peers INTER_LINEAR (1), INTER_CUBIC (2),
// INTER_AREA (3), INTER_LANCZOS4 (4).
BENCHMARK(ourResizeGray)->ArgName("interp")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cvResizeGray)->ArgName("interp")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ourResize)
    ->ArgNames({"filter", "grow"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(cvResize)
    ->ArgNames({"cvinterp", "grow"})
    ->ArgsProduct({{1, 2, 3, 4}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {

// Alignment of a 4096 x 4096 frame: two points give a shift of (7.3, -4.6),
// a turn of 1.5 degrees and no scale; the engine call resamples the whole
// document. The document is rebuilt from the same pixels before each run
// outside the timing.
void ourAlign(benchmark::State& state) {
    static const cv::Mat src = floatFrame();
    CCDFile doc;
    doc.InitMinimalHeader("a.fit", N, N);
    VexiImage engine;
    const double a = 1.5 * M_PI / 180.0;
    const VexiImage::RegistrationPoint i1{1000, 1000}, i2{3000, 2500};
    const auto turn = [&](VexiImage::RegistrationPoint p) {
        return VexiImage::RegistrationPoint{std::cos(a) * p.x - std::sin(a) * p.y + 7.3,
                                            std::sin(a) * p.x + std::cos(a) * p.y - 4.6};
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (!doc.data->image || doc.data->Width() != N) doc.data->Allocate(N, N, 0.0f, false);
        std::memcpy(doc.data->Pixels(), src.data, static_cast<std::size_t>(N) * N * sizeof(float));
        state.ResumeTiming();
        engine.RegisterImage(&doc, i1, i2, turn(i1), turn(i2), TRect{0, 0, N, N}, 1,
                             static_cast<int>(state.range(0)), 0.0f, nullptr);
        benchmark::DoNotOptimize(doc.data->Pixels());
    }
}

// The resampling of the same alignment without the header update that the
// engine call ends with (statistics and histogram of the new pixels).
void ourAlignWarp(benchmark::State& state) {
    static const cv::Mat src = floatFrame();
    cv::Mat dst(N, N, CV_32F, cv::Scalar(0));
    const double a = 1.5 * M_PI / 180.0;
    vexwarp::AffineMap m;
    m.xx = std::cos(a);
    m.xy = -std::sin(a);
    m.tx = 7.3;
    m.yx = std::sin(a);
    m.yy = std::cos(a);
    m.ty = -4.6;
    const auto inv = m.Inverse();
    for (auto _ : state) {
        vexwarp::WarpAffine({src.ptr<float>(), N, N, static_cast<std::ptrdiff_t>(src.step)},
                            {dst.ptr<float>(), N, N, static_cast<std::ptrdiff_t>(dst.step)}, inv,
                            static_cast<int>(state.range(0)), 0.0f);
        benchmark::DoNotOptimize(dst.data);
    }
}

void cvAlign(benchmark::State& state) {
    static const cv::Mat src = floatFrame();
    cv::Mat dst(N, N, CV_32F, cv::Scalar(0));
    const double a = 1.5 * M_PI / 180.0;
    const cv::Mat m = (cv::Mat_<double>(2, 3) << std::cos(a), -std::sin(a), 7.3, std::sin(a), std::cos(a), -4.6);
    const int flag = state.range(0) == 1 ? cv::INTER_LINEAR : cv::INTER_CUBIC;
    for (auto _ : state) {
        cv::warpAffine(src, dst, m, dst.size(), flag, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::DoNotOptimize(dst.data);
    }
}

} // namespace

BENCHMARK(ourAlign)->ArgName("interp")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ourAlignWarp)->ArgName("interp")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cvAlign)->ArgName("interp")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
