// vexi-probe calibrate and combine give what the engine gives in memory.
#include "CCDFile.h"
#include "VexiImage.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct ProbeRun {
    int exitCode = -1;
    std::string err;
};

ProbeRun probe(const QStringList& args) {
    QProcess p;
    p.start(VEXI_PROBE, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError().toStdString()};
}

std::unique_ptr<CCDFile> frame(int seed, int w = 37, int h = 29) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("f.fit", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            doc->data->SetPixel(x, y, static_cast<float>(500 + ((x * 31 + y * 17 + seed * 7) % 97) + seed));
    doc->UpdateHeader(false);
    return doc;
}

std::vector<float> pixelsOf(const CCDFile& d) {
    const float* p = d.data->Pixels();
    return {p, p + static_cast<std::size_t>(d.data->Width()) * d.data->Height()};
}

class ProbeMulti : public ::testing::Test {
protected:
    QString save(const CCDFile& doc, const char* name) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(const_cast<CCDFile&>(doc).WriteFITS(path.toStdString(), PixelTypeFloat));
        return path;
    }
    std::vector<float> load(const QString& path) {
        CCDFile doc;
        EXPECT_TRUE(doc.ReadFITS(path.toStdString()));
        return doc.data ? pixelsOf(doc) : std::vector<float>{};
    }
    QTemporaryDir dir;
    VexiImage engine;
};

} // namespace

TEST_F(ProbeMulti, CalibrateMatchesTheEngine) {
    auto img = frame(1), bias = frame(2), flat = frame(3);
    const QString in = save(*img, "in.fit"), b = save(*bias, "bias.fit"), f = save(*flat, "flat.fit");
    const ProbeRun r = probe({"calibrate", "--bias", b, "--flat", f, in, dir.filePath("out.fit")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The engine on the documents as read back from their files.
    CCDFile mem, mb, mf;
    ASSERT_TRUE(mem.ReadFITS(in.toStdString()) && mb.ReadFITS(b.toStdString()) && mf.ReadFITS(f.toStdString()));
    engine.CalibrateImage(&mem, &mb, nullptr, &mf);
    EXPECT_EQ(load(dir.filePath("out.fit")), pixelsOf(mem));
}

TEST_F(ProbeMulti, CalibratesManyLightsIntoAFolder) {
    auto a = frame(1), b = frame(4), c = frame(6), dark = frame(2), flat = frame(3);
    const QString pa = save(*a, "a.fit"), pb = save(*b, "b.fit"), pc = save(*c, "c.fit");
    const QString d = save(*dark, "dark.fit"), f = save(*flat, "flat.fit");
    QDir(dir.path()).mkdir("out");
    const ProbeRun r = probe({"calibrate", "--dark", d, "--flat", f, pa, pb, pc, "--out-dir", dir.filePath("out")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const QString& in : {pa, pb, pc}) {
        CCDFile mem, md, mf;
        ASSERT_TRUE(mem.ReadFITS(in.toStdString()) && md.ReadFITS(d.toStdString()) && mf.ReadFITS(f.toStdString()));
        engine.CalibrateImage(&mem, nullptr, &md, &mf);
        EXPECT_EQ(load(dir.filePath("out/" + QFileInfo(in).fileName())), pixelsOf(mem)) << in.toStdString();
    }
}

TEST_F(ProbeMulti, CombineMatchesTheEngine) {
    struct Case {
        QStringList options;
        int method;
        bool reject, background, range;
    } cases[] = {
        {{"--method", "median"}, VexiImage::coMedian, false, false, false},
        {{"--method", "mean", "--sigma", "1.5"}, VexiImage::coMean, true, false, false},
        {{"--method", "add", "--normalize", "background", "--normalize", "range"}, VexiImage::coAdd, false, true, true},
    };
    for (const Case& c : cases) {
        auto m = frame(1), a = frame(2), b = frame(9);
        const QString pm = save(*m, "m.fit"), pa = save(*a, "a.fit"), pb = save(*b, "b.fit");
        const ProbeRun r = probe(QStringList{"combine"} + QStringList(c.options) + QStringList{pm, pa, pb, dir.filePath("out.fit")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        CCDFile mm, ma, mb;
        ASSERT_TRUE(mm.ReadFITS(pm.toStdString()) && ma.ReadFITS(pa.toStdString()) && mb.ReadFITS(pb.toStdString()));
        engine.CombineImages(&mm, {&ma, &mb}, c.method, c.reject, 1.5f, c.background, c.range);
        EXPECT_EQ(load(dir.filePath("out.fit")), pixelsOf(mm)) << c.options.join(' ').toStdString();
    }
}

TEST_F(ProbeMulti, RefusesBadInput) {
    auto m = frame(1), other = frame(2, 10, 10);
    const QString pm = save(*m, "m.fit"), po = save(*other, "o.fit");
    const QString missing = dir.filePath("none.fit");
    struct Case {
        QStringList args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"combine", "--method", "sum", pm, pm, "x.fit"}, 2, "unknown method"},
        {{"combine", "--method", "add", "--sigma", "9", pm, pm, "x.fit"}, 2, "--sigma wants 0.5 to 5"},
        {{"combine", "--method", "add", pm, "x.fit"}, 2, "usage"},
        {{"calibrate", "--dark", missing, pm, dir.filePath("x.fit")}, 1,
         "Cannot read calibration frame " + missing.toStdString() + "."},
        {{"calibrate", "--flat", po, pm, dir.filePath("x.fit")}, 1,
         "Images must be same width and height. the flat frame is 10 x 10"},
        {{"calibrate", "--flat", po, "--out-dir", dir.path()}, 2, "usage"},
    };
    for (const Case& c : cases) {
        const ProbeRun r = probe(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("x.fit")));
}
