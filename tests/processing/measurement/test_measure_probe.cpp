// The region statistics against numpy on the same FITS file (read with
// astropy), through vexi-probe.
#include "CCDFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace {

struct ProbeResult {
    int exitCode = -1;
    std::string out, err;
};

ProbeResult run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

std::map<std::string, double> parseLines(const std::string& text) {
    std::map<std::string, double> out;
    std::istringstream in(text);
    std::string key;
    double v;
    while (in >> key >> v)
        out[key] = v;
    return out;
}

// numpy's view of the same rectangle: blanks dropped, the lower middle value
// for an even count, the sample deviation.
const char* const kNumpy = R"(
import sys, numpy as np
from astropy.io import fits
d = fits.getdata(sys.argv[1]).astype(np.float64)
l, t, r, b = map(int, sys.argv[2:6])
v = d[t:b, l:r].ravel()
v = v[np.isfinite(v)]
s = np.sort(v)
n = len(s)
med = s[n // 2] if n % 2 else (s[0] + s[1]) / 2 if n == 2 else s[n // 2 - 1]
print("mean", repr(float(np.mean(v))))
print("median", repr(float(med)))
print("sd", repr(float(np.std(v, ddof=1))))
print("min", repr(float(s[0])))
print("max", repr(float(s[-1])))
)";

} // namespace

TEST(MeasureProbe, RegionStatisticsAgreeWithNumpy) {
    QTemporaryDir dir;
    auto doc = std::make_unique<CCDFile>();
    const int w = 301, h = 217;
    doc->InitMinimalHeader("n.fit", w, h);
    std::mt19937 rng(17);
    std::normal_distribution<float> sky(1200.0f, 35.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            doc->data->SetPixel(x, y, std::round(sky(rng) * 4.0f) / 4.0f);
    doc->data->SetPixel(10, 10, std::nanf(""));
    doc->UpdateHeader(false);
    const QString path = dir.filePath("n.fit");
    ASSERT_TRUE(doc->WriteFITS(path.toStdString(), PixelTypeFloat));
    const QStringList rects[] = {{"0", "0", "301", "217"},
                                 {"5", "3", "125", "99"},
                                 {"8", "8", "12", "12"},
                                 {"100", "100", "102", "101"}};
    for (const QStringList& r : rects) {
        const ProbeResult ours = run(VEXI_PROBE, QStringList({"stats", path, "--rect"}) + r);
        ASSERT_EQ(ours.exitCode, 0) << ours.err;
        const ProbeResult ref = run("/usr/bin/python3", QStringList({"-c", kNumpy, path}) + r);
        ASSERT_EQ(ref.exitCode, 0) << ref.err;
        const auto a = parseLines(ours.out), b = parseLines(ref.out);
        for (const char* key : {"mean", "median", "sd", "min", "max"}) {
            ASSERT_TRUE(a.count(key) && b.count(key)) << key << "\n" << ours.out << "\n" << ref.out;
            EXPECT_NEAR(a.at(key), b.at(key), 1e-9 * (1 + std::fabs(b.at(key))))
                << key << " over " << r.join(",").toStdString();
        }
    }
}

TEST(MeasureProbe, PixelMathRefusesDivisionByZero) {
    QTemporaryDir dir;
    CCDFile doc;
    doc.InitMinimalHeader("z.fit", 4, 4);
    const QString path = dir.filePath("z.fit");
    ASSERT_TRUE(doc.WriteFITS(path.toStdString(), PixelTypeFloat));
    const ProbeResult r = run(VEXI_PROBE, {"pixelmath", path, dir.filePath("out.fit"), "divide", "0"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Floating point division by zero"), std::string::npos) << r.err;
    EXPECT_FALSE(QFile::exists(dir.filePath("out.fit")));
}
