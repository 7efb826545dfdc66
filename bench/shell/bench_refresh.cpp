// A stretch change on a 4096 x 4096 gray window, as the image viewer toolbar
// makes it: the new stretch values, the rendering and the view laid out
// again. "Refresh" is the window's own RefreshImage, which renders into the
// picture the window already has; "FreshPicture" renders into a new bitmap
// and hands it to the view, as every refresh once did. The plain memory pass
// over a bitmap of that size is the floor either has to pay.
#include "CCDData.h"
#include "CCDFile.h"
#include "CCDRender.h"
#include "ChildWin.h"
#include "ImageScrollBox.h"
#include "Main.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;

long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

struct Frame {
    std::unique_ptr<QApplication> app;
    TMainForm* form = nullptr;
    TMDIChild* child = nullptr;
    long bareProcess = 0; // resident with the main window shown, before any image
};

Frame& frame() {
    static Frame f = [] {
        static int argc = 1;
        static char name[] = "bench_shell";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        Frame fr;
        fr.app = std::make_unique<QApplication>(argc, argv);
        fr.form = new TMainForm();
        fr.form->resize(1600, 1000);
        fr.form->show();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        fr.bareProcess = residentBytes();
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader("/bench/sky.fit", kSide, kSide);
        std::mt19937 rng(42);
        std::gamma_distribution<float> sky(3.0f, 150.0f);
        float* p = doc->data->Pixels();
        for (int i = 0; i < kSide * kSide; ++i) p[i] = 800.0f + sky(rng);
        doc->data->ComputeHistogram();
        fr.child = new TMDIChild(fr.form, std::move(doc), nullptr, 4, false);
        fr.form->AddChild(fr.child);
        fr.child->RefreshImage(true);
        return fr;
    }();
    return f;
}

void stretchChange(benchmark::State& state, bool reuse) {
    Frame& f = frame();
    CCDData& data = *f.child->File->data;
    std::uint8_t mode = 2;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        mode = mode == 2 ? 3 : 2;
        data.SetStretchMode(mode);
        if (reuse) {
            f.child->RefreshImage(true);
        } else {
            // The former refresh, step for step.
            QImage rendered;
            Renderer->Render(f.child->File.get(), 0, 0, &rendered);
            f.child->Image->setPicture(rendered);
            f.child->Image->Redraw();
            f.child->FitToImage();
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        benchmark::DoNotOptimize(f.child->Picture().constBits());
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    state.counters["faults"] = benchmark::Counter(static_cast<double>(after.ru_minflt - before.ru_minflt),
                                                  benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * std::int64_t{kSide} * kSide * 3);
}

void BM_StretchChange_Refresh(benchmark::State& state) { stretchChange(state, true); }
void BM_StretchChange_FreshPicture(benchmark::State& state) { stretchChange(state, false); }

void BM_PlainMemoryPass(benchmark::State& state) {
    std::vector<unsigned char> bitmap(std::size_t{kSide} * kSide * 3);
    unsigned char v = 0;
    for (auto _ : state) {
        std::memset(bitmap.data(), ++v, bitmap.size());
        benchmark::DoNotOptimize(bitmap.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bitmap.size()));
}

// What one more open 4096 x 4096 gray window keeps resident, per pixel: the
// float store (4 bytes) and the 24-bit picture (3 bytes) are the floor. The
// process figure adds the libraries, the main window and the first window.
void BM_WindowMemory(benchmark::State& state) {
    Frame& f = frame();
    double perPixel = 0.0, processPerPixel = 0.0;
    for (auto _ : state) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const long before = residentBytes();
        processPerPixel = static_cast<double>(before) / (double(kSide) * kSide);
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader("/bench/second.fit", kSide, kSide);
        std::mt19937 rng(7);
        std::gamma_distribution<float> sky(3.0f, 150.0f);
        float* p = doc->data->Pixels();
        for (int i = 0; i < kSide * kSide; ++i) p[i] = 800.0f + sky(rng);
        doc->data->ComputeHistogram();
        auto* child = new TMDIChild(f.form, std::move(doc), nullptr, 4, false);
        f.form->AddChild(child);
        child->RefreshImage(true);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        perPixel = static_cast<double>(residentBytes() - before) / (double(kSide) * kSide);
        benchmark::DoNotOptimize(child->Picture().constBits());
        delete child;
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    state.counters["bytes_per_pixel"] = perPixel;
    state.counters["floor_bytes_per_pixel"] = 7.0;
    // The whole process with the one window of the other benchmarks open.
    state.counters["process_bytes_per_pixel"] = processPerPixel;
    state.counters["bare_process_bytes_per_pixel"] = static_cast<double>(f.bareProcess) / (double(kSide) * kSide);
}

} // namespace

BENCHMARK(BM_WindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchChange_FreshPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchChange_Refresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainMemoryPass)->Unit(benchmark::kMillisecond)->UseRealTime();
