// Resident memory around one filter of a 12000 x 12000 frame (gray: 576 MB of
// floats; colour: 432 MB of bytes): before, right after the filter with the
// document still open, and after the document is gone and the engines'
// buffers are given back as the last window's close does. A figure, not a
// time: the counters are in MB of resident memory (/proc/self/statm).
#include "CCDFile.h"
#include "EngineBuffers.h"
#include "RGBImage.h"
#include "VexiImage.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kSide = 12000;

double residentMB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_GrayFilterThenClose(benchmark::State& state) {
    double before = 0, open = 0, closed = 0, kept = 0;
    for (auto _ : state) {
        before = residentMB();
        {
            auto doc = std::make_unique<CCDFile>();
            doc->InitMinimalHeader("big.fit", kSide, kSide);
            float* p = doc->data->Pixels();
            for (long long i = 0; i < static_cast<long long>(kSide) * kSide; ++i) p[i] = static_cast<float>(i % 977);
            VexiImage().FilterImage(doc.get(), 11);
            VexiImage().ApplyUnsharpMask(doc.get(), 2.0f, 1.0f, 0.0f);
            open = residentMB();
            kept = static_cast<double>(enginebuffers::KeptBytes()) / (1024.0 * 1024.0);
        }
        enginebuffers::ReleaseAll();
        closed = residentMB();
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_open_MB"] = open;
    state.counters["kept_after_filter_MB"] = kept;
    state.counters["rss_after_close_MB"] = closed;
}
BENCHMARK(BM_GrayFilterThenClose)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ColorFilterThenClose(benchmark::State& state) {
    double before = 0, open = 0, closed = 0, kept = 0;
    for (auto _ : state) {
        before = residentMB();
        {
            QImage pic(kSide, kSide, QImage::Format_BGR888);
            pic.fill(Qt::darkCyan);
            RGBImage().FilterImage(&pic, 11);
            open = residentMB();
            kept = static_cast<double>(enginebuffers::KeptBytes()) / (1024.0 * 1024.0);
        }
        enginebuffers::ReleaseAll();
        closed = residentMB();
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_open_MB"] = open;
    state.counters["kept_after_filter_MB"] = kept;
    state.counters["rss_after_close_MB"] = closed;
}
BENCHMARK(BM_ColorFilterThenClose)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
