// Small documents and pictures built in the tests, outside validators run as
// child processes, and a picture comparison that leaves both pictures behind
// when it fails.
#pragma once

#include "CCDData.h"
#include "CCDFile.h"
#include "RenderFixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace exporttest {

// A gray document holding the pixels row by row, histogram made, black and
// white points low and high; display bytes as given.
inline std::unique_ptr<CCDFile> makeDoc(int w, int h, const std::vector<float>& px, float low, float high,
                                        int curve = 0, int palette = 0, int dither = 0, int invert = 0) {
    return rendertest::makeDoc(w, h, px, low, high, rendertest::Display{curve, palette, dither, invert});
}

// A ramp over 0..high with some structure in both directions.
inline std::vector<float> ramp(int w, int h, float high) {
    std::vector<float> v(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[static_cast<std::size_t>(y * w + x)] = high * static_cast<float>((x * 7 + y * 13) % 97) / 96.0f;
    return v;
}

// A true-colour picture with `colours` distinct colours (at most 256).
inline QImage colourPicture(int w, int h, int colours) {
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = img.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            const int c = (y * w + x) % colours;
            p[0] = static_cast<std::uint8_t>(37 * c + 11);
            p[1] = static_cast<std::uint8_t>(91 * c + 3);
            p[2] = static_cast<std::uint8_t>(17 * c + 200);
        }
    }
    return img;
}

struct ProcessResult {
    int exitCode = -1;
    QString out; // standard output and error together
};

inline ProcessResult run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted(-1)) {
        r.out = QStringLiteral("cannot start ") + program;
        return r;
    }
    p.waitForFinished(-1);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAll());
    return r;
}

// ImageMagick's view of a file: "%m %[colorspace] %z %r" and so on.
inline QString identify(const QString& path, const QString& format) {
    return run(QStringLiteral("identify"), {QStringLiteral("-format"), format, path}).out.trimmed();
}

// The number of errors fitsverify finds in a file (-1 when it cannot tell).
inline int fitsverifyErrors(const QString& path, QString* report = nullptr) {
    const ProcessResult r = run(QStringLiteral("fitsverify"), {QStringLiteral("-q"), path});
    if (report) *report = r.out;
    if (r.out.contains(QLatin1String("verification OK"))) return 0;
    const qsizetype at = r.out.lastIndexOf(QLatin1String(" errors"));
    if (at < 0) return -1;
    const qsizetype from = r.out.lastIndexOf(QLatin1Char(' '), at - 1) + 1;
    bool ok = false;
    const int n = r.out.mid(from, at - from).toInt(&ok);
    return ok ? n : -1;
}

inline bool isGzip(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(2);
    return head.size() == 2 && std::uint8_t(head[0]) == 0x1f && std::uint8_t(head[1]) == 0x8b;
}

// Every file of a folder, hidden ones included.
inline QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Compares the pixel bytes of two pictures (both brought to BGR888), each byte
// within `tolerance`. On a difference both are written to
// test-output/export/ in the build folder.
inline ::testing::AssertionResult samePixels(const QImage& actualIn, const QImage& expectedIn,
                                             const std::string& name, int tolerance = 0) {
    const QImage actual = actualIn.convertToFormat(QImage::Format_BGR888);
    const QImage expected = expectedIn.convertToFormat(QImage::Format_BGR888);
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << name << ": size " << actual.width() << "x" << actual.height()
                                             << ", expected " << expected.width() << "x" << expected.height();
    for (int y = 0; y < actual.height(); ++y) {
        const std::uint8_t* a = actual.constScanLine(y);
        const std::uint8_t* e = expected.constScanLine(y);
        for (int i = 0; i < 3 * actual.width(); ++i)
            if (std::abs(int(a[i]) - int(e[i])) > tolerance) {
                const QString out = QStringLiteral(VEXI_BINARY_DIR "/test-output/export/");
                QDir().mkpath(out);
                actual.save(out + QString::fromStdString(name + "-actual.png"));
                expected.save(out + QString::fromStdString(name + "-expected.png"));
                return ::testing::AssertionFailure()
                       << name << ": pixel (" << i / 3 << ", " << y << ") byte " << i % 3 << " is "
                       << int(a[i]) << ", expected " << int(e[i]) << " (tolerance " << tolerance << ")";
            }
    }
    return ::testing::AssertionSuccess();
}

} // namespace exporttest
