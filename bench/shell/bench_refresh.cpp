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

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;

struct Frame {
    std::unique_ptr<QApplication> app;
    TMainForm* form = nullptr;
    TMDIChild* child = nullptr;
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

} // namespace

BENCHMARK(BM_StretchChange_FreshPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchChange_Refresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainMemoryPass)->Unit(benchmark::kMillisecond)->UseRealTime();
