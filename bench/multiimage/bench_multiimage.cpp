// Combining 20 frames of 2048 x 2048 floats: the median and the
// sigma-rejected mean on one core and on all, beside one plain memory pass
// over the same frames and numpy's median(axis=0); then the whole job from
// FITS files through vexi-probe, beside reading the files alone (in memory
// touched before, and in fresh memory as a new process has it).
#include "CCDFile.h"
#include "VexiImage.h"
#include "parallel.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstring>
#include <malloc.h>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 20;
constexpr int kSide = 2048;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;

struct Stack {
    std::vector<std::unique_ptr<CCDFile>> docs; // docs[0] is the master
    std::vector<float> master;                  // its pixels, to restore between runs
    Stack() {
        std::mt19937 rng(1);
        std::normal_distribution<float> noise(0.0f, 25.0f);
        for (int i = 0; i < kFrames; ++i) {
            auto doc = std::make_unique<CCDFile>();
            doc->InitMinimalHeader("frame.fit", kSide, kSide);
            float* p = doc->data->Pixels();
            for (std::size_t k = 0; k < kPixels; ++k) p[k] = 1000.0f + noise(rng) + (rng() % 5000 == 0 ? 4e4f : 0.0f);
            doc->UpdateHeader(false);
            docs.push_back(std::move(doc));
        }
        master.assign(docs[0]->data->Pixels(), docs[0]->data->Pixels() + kPixels);
    }
    std::vector<CCDFile*> images() const {
        std::vector<CCDFile*> list;
        for (int i = 1; i < kFrames; ++i) list.push_back(docs[static_cast<std::size_t>(i)].get());
        return list;
    }
};

Stack& stack() {
    static Stack s;
    return s;
}

struct Threads {
    int saved;
    explicit Threads(bool one) : saved(cv::getNumThreads()) {
        if (one) cv::setNumThreads(1);
    }
    ~Threads() { cv::setNumThreads(saved); }
};

void label(benchmark::State& state, bool one) {
    state.SetLabel(one ? "1 core" : "all cores");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrames * kPixels * sizeof(float)));
}

void combineBench(benchmark::State& state, int op, bool reject) {
    const bool one = state.range(0) != 0;
    Stack& s = stack();
    const std::vector<CCDFile*> images = s.images();
    VexiImage engine;
    Threads threads(one);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(s.docs[0]->data->Pixels(), s.master.data(), kPixels * sizeof(float));
        state.ResumeTiming();
        engine.CombineImages(s.docs[0].get(), images, op, reject, 2.0f, false, false);
        benchmark::DoNotOptimize(s.docs[0]->data->Pixels());
    }
    label(state, one);
}

void BM_CombineMedian(benchmark::State& state) { combineBench(state, VexiImage::coMedian, false); }
void BM_CombineMeanSigmaRejected(benchmark::State& state) { combineBench(state, VexiImage::coMean, true); }

// The yardstick: every pixel of the 20 frames read once, their sum written
// into one frame, parallel over rows as the combine is.
void BM_MemoryPass(benchmark::State& state) {
    const bool one = state.range(0) != 0;
    Stack& s = stack();
    std::vector<const float*> src;
    for (const auto& d : s.docs) src.push_back(d->data->Pixels());
    std::vector<float> out(kPixels);
    Threads threads(one);
    for (auto _ : state) {
        vexm5::parallelRows(kSide, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                float* o = out.data() + static_cast<std::size_t>(y) * kSide;
                std::memcpy(o, src[0] + static_cast<std::size_t>(y) * kSide, kSide * sizeof(float));
                for (int i = 1; i < kFrames; ++i) {
                    const float* p = src[static_cast<std::size_t>(i)] + static_cast<std::size_t>(y) * kSide;
                    for (int x = 0; x < kSide; ++x) o[x] += p[x];
                }
            }
        });
        benchmark::DoNotOptimize(out.data());
    }
    label(state, one);
}

// The part of every combine that is the master's header update (histogram,
// range, stretch and cards), which the engine runs after the pixels.
void BM_HeaderUpdate(benchmark::State& state) {
    const bool one = state.range(0) != 0;
    Stack& s = stack();
    Threads threads(one);
    for (auto _ : state) s.docs[0]->UpdateHeader(true);
    state.SetLabel(one ? "1 core" : "all cores");
}

void BM_NumpyMedian(benchmark::State& state) {
    for (auto _ : state) {
        QProcess p;
        p.start("/usr/bin/python3", {VEXI_NUMPY_MEDIAN, QString::number(kFrames), QString::number(kSide), "2"});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            throw std::runtime_error("numpy failed: " + p.readAllStandardError().toStdString());
        state.SetIterationTime(p.readAllStandardOutput().trimmed().toDouble());
    }
    state.SetLabel("numpy median(axis=0), 1 core");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrames * kPixels * sizeof(float)));
}

// The frames as FITS files, written once.
struct Files {
    QTemporaryDir dir;
    QStringList paths;
    Files() {
        for (int i = 0; i < kFrames; ++i) {
            const QString path = dir.filePath(QString("frame%1.fit").arg(i, 2, 10, QChar('0')));
            if (!stack().docs[static_cast<std::size_t>(i)]->WriteFITS(path.toStdString(), PixelTypeFloat))
                throw std::runtime_error("cannot write the frames");
            paths.push_back(path);
        }
    }
};

Files& files() {
    static Files f;
    return f;
}

void BM_ReadFrames(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state) {
        for (const QString& path : f.paths) {
            CCDFile doc;
            if (!doc.ReadFITS(path.toStdString())) throw std::runtime_error("read failed");
            benchmark::DoNotOptimize(doc.data->Pixels());
        }
    }
    state.SetLabel("20 FITS files into documents");
}

// As above in fresh memory every time, as a new process has it: big blocks
// are mapped and returned on every allocation, so each read pays its page
// faults. (Runs after the others: the allocator keeps this setting.)
void BM_ReadFramesCold(benchmark::State& state) {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    BM_ReadFrames(state);
    state.SetLabel("20 FITS files into fresh documents");
}

void BM_ProbeCombineFromFiles(benchmark::State& state) {
    const Files& f = files();
    const QString out = f.dir.filePath("out.fit");
    for (auto _ : state) {
        QProcess p;
        p.start(VEXI_PROBE, QStringList{"combine", "--method", "median"} + f.paths + QStringList{out});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            throw std::runtime_error("vexi-probe failed: " + p.readAllStandardError().toStdString());
    }
    state.SetLabel("vexi-probe combine --method median, 20 files, FITS out");
}

} // namespace

BENCHMARK(BM_MemoryPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CombineMedian)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CombineMeanSigmaRejected)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeaderUpdate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NumpyMedian)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReadFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFramesCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProbeCombineFromFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
