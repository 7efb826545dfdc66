// The blink comparator's frame swap with 4096 x 4096 windows, beside a plain
// copy of one such frame (what a swap that copied the picture would cost),
// and the rate it holds at 32 frames per second (31 ms a frame).
#include "Blink.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "PreviewPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int N = 4096;

struct Stage {
    TMainForm* form = nullptr;
    std::unique_ptr<TBlinkDlg> blink;
    Stage() {
        form = new TMainForm();
        form->show();
        for (int k = 0; k < 3; ++k) {
            QImage pic(N, N, QImage::Format_BGR888);
            pic.fill(QColor(40 * k, 80, 200 - 40 * k));
            auto doc = std::make_unique<CCDFile>();
            doc->header->AddString("FILENAME", "f.png", "");
            auto* c = new TMDIChild(form, std::move(doc), &pic, 10, false);
            form->AddChild(c);
            c->RefreshImage(true);
            c->Notify(ieFileOpened, 0, 0);
        }
        blink = std::make_unique<TBlinkDlg>(form);
        blink->FormShow();
        blink->resize(800, 600);
        blink->show();
        QApplication::processEvents();
    }
    ~Stage() {
        blink.reset();
        for (TMDIChild* c : form->Children()) c->SetModified(false);
        form->close();
        delete form;
    }
};

Stage& stage() {
    static Stage s;
    return s;
}

// One tick: the next frame set and painted.
void blinkSwap(benchmark::State& state) {
    Stage& s = stage();
    s.blink->FrameRate->setValue(32);
    s.blink->PlayBtnClick();
    s.blink->Timer->stop(); // ticks by hand here
    for (auto _ : state) {
        s.blink->TimerTimer();
        s.blink->Preview->View()->viewport()->repaint();
    }
    s.blink->StopBtnClick();
}

void copyFrame(benchmark::State& state) {
    static std::vector<unsigned char> a(static_cast<std::size_t>(N) * N * 3, 1), b(a.size(), 0);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}

// 64 ticks of the dialog's own timer at 32 frames per second; counters give
// the mean interval and the largest deviation from 31 ms.
void blinkRate(benchmark::State& state) {
    Stage& s = stage();
    for (auto _ : state) {
        std::vector<qint64> at;
        QElapsedTimer clock;
        clock.start();
        const auto c = QObject::connect(s.blink->Timer, &QTimer::timeout, [&] {
            s.blink->Preview->View()->viewport()->repaint();
            at.push_back(clock.nsecsElapsed());
        });
        s.blink->FrameRate->setValue(32);
        s.blink->PlayBtnClick();
        while (at.size() < 65) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        s.blink->StopBtnClick();
        QObject::disconnect(c);
        double sum = 0, worst = 0;
        for (std::size_t i = 1; i < at.size(); ++i) {
            const double ms = (at[i] - at[i - 1]) / 1e6;
            sum += ms;
            worst = std::max(worst, std::fabs(ms - 31.0));
        }
        state.counters["mean_ms"] = sum / static_cast<double>(at.size() - 1);
        state.counters["worst_dev_ms"] = worst;
    }
}

} // namespace

BENCHMARK(blinkSwap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(copyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(blinkRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
