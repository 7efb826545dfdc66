// File > Save As PNG of a 4096 x 4096 view: the rendered picture encoded by
// the program's PNG writer at the save dialog's first compression choice and
// written to a file, beside cv2.imwrite of the same picture (OpenCV's
// defaults) in the same run. One core each.
#include "CCDFile.h"
#include "CCDRender.h"
#include "Picture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <random>
#include <stdexcept>

namespace {

constexpr int kSide = 4096;

struct View {
    QTemporaryDir dir;
    QImage picture;
    View() {
        CCDFile doc;
        doc.InitMinimalHeader("view.fit", kSide, kSide);
        std::mt19937 rng(2);
        std::normal_distribution<float> sky(1000.0f, 30.0f);
        float* p = doc.data->Pixels();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double r2 = (x - 2000.0) * (x - 2000.0) + (y - 1800.0) * (y - 1800.0);
                p[static_cast<std::size_t>(y) * kSide + x] = sky(rng) + static_cast<float>(5000.0 * std::exp(-r2 / 180000.0));
            }
        doc.UpdateHeader(false);
        doc.data->SetStretchMode(3);
        const CCDRender renderer;
        renderer.Render(&doc, 0, 0, &picture);
        if (picture.isNull()) throw std::runtime_error("no view");
    }
};

View& view() {
    static View v;
    return v;
}

picture::WriteOptions firstChoice() {
    picture::WriteOptions o;
    o.pixelFormat = picture::ifTrueColor;
    o.pngCompression = 0;
    return o;
}

void BM_ProgramPngExport(benchmark::State& state) {
    View& v = view();
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const QString path = v.dir.filePath("program.png");
    for (auto _ : state) {
        const QByteArray bytes = picture::encode(v.picture, picture::Format::Png, firstChoice());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) throw std::runtime_error("write failed");
    }
    cv::setNumThreads(threads);
    state.SetLabel("encode + write, level 1, 24-bit");
}

void BM_Cv2Imwrite(benchmark::State& state) {
    View& v = view();
    const QString in = v.dir.filePath("in.png");
    {
        const QByteArray bytes = picture::encode(v.picture, picture::Format::Png, firstChoice());
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) throw std::runtime_error("write failed");
    }
    for (auto _ : state) {
        QProcess p;
        p.start("/usr/bin/python3", {VEXI_CV2_IMWRITE, in, v.dir.filePath("cv2.png"), "3"});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError(("cv2 failed (Debian package python3-opencv): " + p.readAllStandardError().toStdString()).c_str());
            return;
        }
        state.SetIterationTime(p.readAllStandardOutput().trimmed().toDouble());
    }
    state.SetLabel("cv2.imwrite, OpenCV defaults");
}

} // namespace

BENCHMARK(BM_ProgramPngExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cv2Imwrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
