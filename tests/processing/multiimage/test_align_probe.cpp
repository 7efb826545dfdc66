// vexi-probe align gives what the engine gives in memory.
#include "CCDFile.h"
#include "VexiImage.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<CCDFile> frame(int w, int h) {
    auto doc = std::make_unique<CCDFile>();
    doc->InitMinimalHeader("f.fit", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) doc->data->SetPixel(x, y, static_cast<float>((x * 31 + y * 17) % 97));
    doc->UpdateHeader(false);
    return doc;
}

struct ProbeResult {
    int code = -1;
    QByteArray out, err;
};

ProbeResult probe(const QStringList& args) {
    QProcess p;
    p.start(VEXI_PROBE, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

TEST(AlignProbe, SameResultAsTheEngine) {
    QTemporaryDir dir;
    auto master = frame(60, 40), image = frame(50, 40);
    const QString m = dir.filePath("m.fit"), i = dir.filePath("i.fit"), out = dir.filePath("out.fit");
    ASSERT_TRUE(master->WriteFITS(m.toStdString(), PixelTypeFloat));
    ASSERT_TRUE(image->WriteFITS(i.toStdString(), PixelTypeFloat));
    const ProbeResult r = probe({"align", "--mode", "affine", "--interp", "cubic", m, i, "--points", "10", "12", "40", "30",
                         "--master-points", "11", "10", "42", "27.5", "--fill", "-2", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("shift ")) << r.out.toStdString();

    VexiImage engine;
    engine.RegisterImage(image.get(), {10, 12}, {40, 30}, {11, 10}, {42, 27.5}, TRect{0, 0, 60, 40}, 1, 2, -2.0f,
                         nullptr);
    CCDFile written;
    ASSERT_TRUE(written.ReadFITS(out.toStdString()));
    ASSERT_EQ(written.data->Width(), 60);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(written.data->GetPixel(x, y), image->data->GetPixel(x, y)) << x << "," << y;
}

TEST(AlignProbe, RefusesBadArguments) {
    const struct {
        QStringList args;
        int code;
        const char* err;
    } cases[] = {
        {{"align", "--mode", "rotate", "a", "b", "--points", "1", "2", "--master-points", "1", "2", "c"}, 2,
         "does not take"},
        {{"align", "--mode", "shift", "--interp", "linear", "a", "b", "--points", "1", "--master-points", "1", "2",
          "c"},
         2, "two or four numbers"},
        {{"align", "--mode", "shift", "--interp", "linear", "a", "b", "c"}, 2, "usage"},
    };
    for (const auto& c : cases) {
        const ProbeResult r = probe(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
}
