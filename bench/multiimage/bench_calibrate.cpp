// Calibrating 20 lights of 2048 x 2048 (16-bit) with a master dark and flat,
// files to files: vexi-probe calibrate beside Siril's preprocess (siril-cli,
// `setcpu` at the same count) and numpy with astropy, each on one thread and
// on six; then the engine's own pass over one frame beside a plain memory
// pass over the same four frames. Pin the run with taskset.
#include "CCDFile.h"
#include "VexiImage.h"
#include "parallel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kLights = 20;
constexpr int kSide = 2048;

struct Frames {
    QTemporaryDir dir;
    QStringList lights;
    Frames() {
        QProcess p;
        p.start("/usr/bin/python3", {VEXI_CALIBRATE_PEERS, "make", dir.path(), QString::number(kLights),
                                     QString::number(kSide)});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            throw std::runtime_error("cannot write the frames: " + p.readAllStandardError().toStdString());
        for (int i = 1; i <= kLights; ++i) lights.push_back(dir.filePath(QString("light_%1.fit").arg(i, 5, 10, QChar('0'))));
    }
    // A fresh output folder for every run: nothing is replaced.
    QString freshOut(const char* name) const {
        const QString out = dir.filePath(name);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        return out;
    }
};

Frames& frames() {
    static Frames f;
    return f;
}

double run(const QString& program, const QStringList& args, const QProcessEnvironment& env, const QString& cwd = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    const auto t0 = std::chrono::steady_clock::now();
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + p.readAllStandardError().toStdString());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ProbeCalibrate(benchmark::State& state) {
    const Frames& f = frames();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXI_THREADS", QString::number(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = f.freshOut("vexi");
        state.ResumeTiming();
        state.SetIterationTime(run(VEXI_PROBE,
                                   QStringList{"calibrate", "--dark", f.dir.filePath("dark.fit"), "--flat",
                                               f.dir.filePath("flat.fit")} +
                                       f.lights + QStringList{"--out-dir", out},
                                   env));
    }
    state.SetLabel("vexi-probe calibrate, VEXI_THREADS=" + std::to_string(state.range(0)));
}

void BM_SirilPreprocess(benchmark::State& state) {
    const QString siril = QStandardPaths::findExecutable("siril-cli");
    if (siril.isEmpty()) {
        state.SkipWithError("siril-cli is not installed (Debian package siril)");
        return;
    }
    const Frames& f = frames();
    for (auto _ : state) {
        state.PauseTiming();
        // Siril's sequence is the lights' folder; its outputs (pp_*) go
        // beside them and are removed before each run.
        for (const QString& old : QDir(f.dir.path()).entryList({"pp_*", "*.seq"})) QFile::remove(f.dir.filePath(old));
        const QString script = f.dir.filePath("calibrate.ssf");
        QFile s(script);
        if (!s.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the Siril script");
        s.write(QString("requires 1.0.0\nsetcpu %1\nset32bits\ncd %2\npreprocess light_ -dark=dark.fit -flat=flat.fit\n")
                    .arg(state.range(0))
                    .arg(f.dir.path())
                    .toUtf8());
        s.close();
        state.ResumeTiming();
        state.SetIterationTime(run(siril, {"-s", script}, QProcessEnvironment::systemEnvironment(), f.dir.path()));
    }
    state.SetLabel("siril-cli preprocess, setcpu " + std::to_string(state.range(0)));
}

void BM_NumpyCalibrate(benchmark::State& state) {
    const Frames& f = frames();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OMP_NUM_THREADS", "1");
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = f.freshOut("numpy");
        state.ResumeTiming();
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("/usr/bin/python3", {VEXI_CALIBRATE_PEERS, "numpy", f.dir.path(), out});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            throw std::runtime_error("numpy failed: " + p.readAllStandardError().toStdString());
        state.SetIterationTime(p.readAllStandardOutput().trimmed().toDouble());
    }
    state.SetLabel("numpy + astropy, files to files (interpreter start not counted)");
}

// The engine alone on one frame in memory, and the yardstick: one pass that
// reads the image, the dark and the flat and writes the image.
struct Loaded {
    CCDFile light, dark, flat;
    std::vector<float> original;
    Loaded() {
        const Frames& f = frames();
        if (!light.ReadFITS(f.lights[0].toStdString()) || !dark.ReadFITS(f.dir.filePath("dark.fit").toStdString()) ||
            !flat.ReadFITS(f.dir.filePath("flat.fit").toStdString()))
            throw std::runtime_error("cannot read the frames");
        original.assign(light.data->Pixels(), light.data->Pixels() + static_cast<std::size_t>(kSide) * kSide);
    }
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

struct OneThread {
    int saved = cv::getNumThreads();
    OneThread() { cv::setNumThreads(1); }
    ~OneThread() { cv::setNumThreads(saved); }
};

void BM_CalibrateEngineOneFrame(benchmark::State& state) {
    Loaded& l = loaded();
    VexiImage engine;
    OneThread one;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(l.light.data->Pixels(), l.original.data(), l.original.size() * sizeof(float));
        state.ResumeTiming();
        engine.CalibrateImage(&l.light, nullptr, &l.dark, &l.flat);
    }
    state.SetLabel("dark and flat, header update included, 1 core");
}

void BM_FourFramePass(benchmark::State& state) {
    Loaded& l = loaded();
    const std::size_t n = l.original.size();
    float* v = l.light.data->Pixels();
    const float* d = l.dark.data->Pixels();
    const float* f = l.flat.data->Pixels();
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) v[i] = (v[i] - d[i]) * f[i];
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel("v = (v - d) * f, one pass, 1 core");
}

} // namespace

BENCHMARK(BM_ProbeCalibrate)->Arg(1)->Arg(6)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SirilPreprocess)->Arg(1)->Arg(6)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumpyCalibrate)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibrateEngineOneFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourFramePass)->Unit(benchmark::kMillisecond);
