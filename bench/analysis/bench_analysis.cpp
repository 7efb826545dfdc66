// The analysis windows' work on a 4096 x 4096 float frame, each beside its
// peer in the same run: region statistics against cv::meanStdDev plus a
// median by selection, the histogram against cv::calcHist, and the line
// profile and magnifier updates for one pointer move against a plain copy
// of the row they read.
#include "CCDData.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "FileOpen.h"
#include "LineProfileDlg.h"
#include "MagnifierDlg.h"
#include "Main.h"
#include "VexiImage.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;

std::unique_ptr<CCDFile> frame() {
    auto f = std::make_unique<CCDFile>();
    f->InitMinimalHeader("bench.fit", kSide, kSide);
    std::mt19937 rng(42);
    std::gamma_distribution<float> sky(3.0f, 150.0f);
    float* p = f->data->Pixels();
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSide) * kSide; ++i)
        p[i] = 800.0f + sky(rng);
    f->UpdateHeader(false);
    return f;
}

CCDFile& document() {
    static std::unique_ptr<CCDFile> f = frame();
    return *f;
}

cv::Mat asMat(CCDFile& f) {
    return cv::Mat(kSide, kSide, CV_32F, f.data->Pixels());
}

void BM_RegionStatistics(benchmark::State& state) {
    CCDFile& f = document();
    VexiImage engine;
    const TRect r{0, 0, kSide, kSide};
    for (auto _ : state) {
        double mean = 0, median = 0, sd = 0;
        float mn = 0, mx = 0;
        engine.RegionStatistics(&f, &r, &mean, &median, &sd, &mn, &mx);
        benchmark::DoNotOptimize(median);
    }
    state.SetLabel("ours, no copy of the region");
}

void BM_OpenCVMeanStdDevAndMedian(benchmark::State& state) {
    CCDFile& f = document();
    const cv::Mat m = asMat(f);
    std::vector<float> work(static_cast<std::size_t>(kSide) * kSide);
    for (auto _ : state) {
        cv::Scalar mean, sd;
        cv::meanStdDev(m, mean, sd);
        double mn = 0, mx = 0;
        cv::minMaxLoc(m, &mn, &mx);
        std::memcpy(work.data(), m.ptr<float>(), work.size() * sizeof(float));
        std::nth_element(work.begin(), work.begin() + work.size() / 2, work.end());
        benchmark::DoNotOptimize(work[work.size() / 2]);
    }
    state.SetLabel("peer: cv::meanStdDev + minMaxLoc + nth_element");
}

void BM_Histogram(benchmark::State& state) {
    CCDFile& f = document();
    VexiImage engine;
    const TRect r{0, 0, kSide, kSide};
    std::int64_t bins[256];
    for (auto _ : state) {
        std::int64_t peak = 0;
        engine.ComputeHistogram(&f, &r, bins, 256, &peak);
        benchmark::DoNotOptimize(peak);
    }
    state.SetLabel("ours, 256 bins over the region's range");
}

void BM_OpenCVCalcHist(benchmark::State& state) {
    CCDFile& f = document();
    const cv::Mat m = asMat(f);
    for (auto _ : state) {
        double mn = 0, mx = 0;
        cv::minMaxLoc(m, &mn, &mx);
        const int size = 256;
        const float range[] = {static_cast<float>(mn), static_cast<float>(mx) + 1e-3f};
        const float* ranges[] = {range};
        const int channels = 0;
        cv::Mat hist;
        cv::calcHist(&m, 1, &channels, cv::Mat(), hist, 1, &size, ranges);
        benchmark::DoNotOptimize(hist.data);
    }
    state.SetLabel("peer: minMaxLoc + cv::calcHist");
}

// One main window with one 4096 x 4096 image window for the window updates.
struct Windows {
    Windows() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_analysis";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        main = new TMainForm();
        main->show();
        child = new TMDIChild(main, frame(), nullptr, dtFITS, false);
        main->AddChild(child);
        child->RefreshImage(true);
        QApplication::processEvents();
        LineProfileDlg()->show();
        MagnifierDlg()->show();
        QApplication::processEvents();
    }
    std::unique_ptr<QApplication> app;
    TMainForm* main = nullptr;
    TMDIChild* child = nullptr;
};

Windows& windows() {
    static Windows w;
    return w;
}

void BM_LineProfileMove(benchmark::State& state) {
    Windows& w = windows();
    int y = 0;
    for (auto _ : state) {
        LineProfileDlg()->ImageNotify({ieMouseMove, w.child, 100, y});
        LineProfileDlg()->FlushPending();
        y = (y + 37) % kSide;
    }
    state.SetLabel("ours: a 4096-point row into the chart");
}

void BM_MagnifierMove(benchmark::State& state) {
    Windows& w = windows();
    int x = 0;
    for (auto _ : state) {
        MagnifierDlg()->ImageNotify({ieMouseMove, w.child, x, 2000});
        x = (x + 37) % kSide;
    }
    state.SetLabel("ours: grid, value, 15 x 15 statistics");
}

void BM_RowCopy(benchmark::State& state) {
    CCDFile& f = document();
    std::vector<float> row(kSide);
    int y = 0;
    for (auto _ : state) {
        std::memcpy(row.data(), f.data->Pixels() + static_cast<std::size_t>(y) * kSide,
                    kSide * sizeof(float));
        benchmark::DoNotOptimize(row.data());
        y = (y + 37) % kSide;
    }
    state.SetLabel("peer: copying the row");
}

BENCHMARK(BM_RegionStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVMeanStdDevAndMedian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVCalcHist)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LineProfileMove)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MagnifierMove)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RowCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
