// Contour tracing of a 513 x 513 patch at 256 levels beside scikit-image's
// find_contours (run from the same benchmark), and the redraw of the contour
// and surface windows at their default radii.
#include "CCDFile.h"
#include "ChildWin.h"
#include "ContourDlg.h"
#include "ContourTrace.h"
#include "FileOpen.h"
#include "Main.h"
#include "SurfaceDlg.h"

#include <QApplication>
#include <QImage>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> patch(int n = 513) {
    std::vector<float> v(static_cast<std::size_t>(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float fx = float(x), fy = float(y);
            v[static_cast<std::size_t>(y) * n + x] =
                std::sin(fx / 17.0f) * std::cos(fy / 23.0f) * 1000.0f +
                50.0f * std::exp(-((fx - 200) * (fx - 200) + (fy - 300) * (fy - 300)) / 400.0f) + fx * 0.3f;
        }
    return v;
}

void BM_Contours513At256Levels(benchmark::State& state) {
    const std::vector<float> v = patch();
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const std::vector<double> levels = ContourLevels(*lo, *hi, 256);
    std::vector<ContourSegment> segs;
    std::size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (double level : levels) {
            segs.clear();
            TraceContour(v.data(), 513, 513, level, segs);
            total += segs.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["segments"] = double(total);
}
BENCHMARK(BM_Contours513At256Levels)->Unit(benchmark::kMillisecond);

void BM_Peer_SkimageFindContours(benchmark::State& state) {
    for (auto _ : state) {
        QProcess py;
        py.start("/usr/bin/python3", {QString(VEXI_SOURCE_DIR) + "/bench/analysis/contour_peer.py", "3"});
        if (!py.waitForFinished(600000) || py.exitCode() != 0) {
            state.SkipWithError("scikit-image is not available");
            return;
        }
        state.SetIterationTime(py.readAllStandardOutput().trimmed().toDouble());
    }
}
BENCHMARK(BM_Peer_SkimageFindContours)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The windows painting into a picture, as a pointer move repaints them.
struct Windows {
    Windows() {
        form = new TMainForm();
        form->show();
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader("bench.fit", 4096, 4096);
        const std::vector<float> v = patch(513);
        for (int y = 0; y < 513; ++y)
            for (int x = 0; x < 513; ++x) doc->data->SetPixel(x, y, v[static_cast<std::size_t>(y) * 513 + x]);
        doc->UpdateHeader(false);
        child = new TMDIChild(form, std::move(doc), nullptr, dtFITS, false);
        form->AddChild(child);
    }
    ~Windows() {
        child->SetModified(false);
        delete form;
    }
    TMainForm* form;
    TMDIChild* child;
};

template <class Dlg>
void redraw(benchmark::State& state, Dlg* (*make)()) {
    Windows w;
    Dlg* dlg = make();
    dlg->resize(501, 301);
    dlg->show();
    QImage target(dlg->size(), QImage::Format_RGB32);

    int x = 200;
    for (auto _ : state) {
        w.child->Notify(ieMouseMove, x, 250);
        x = x == 200 ? 201 : 200;
        dlg->render(&target);
    }
    state.counters["points"] = double(dlg->Canvas->Values.size());
    dlg->hide();
}

void BM_ContourWindowRedrawOnPointerMove(benchmark::State& state) { redraw(state, &ContourDlg); }
BENCHMARK(BM_ContourWindowRedrawOnPointerMove)->Unit(benchmark::kMillisecond);
void BM_SurfaceWindowRedrawOnPointerMove(benchmark::State& state) { redraw(state, &SurfaceDlg); }
BENCHMARK(BM_SurfaceWindowRedrawOnPointerMove)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
