#include "PictureFixtures.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace fixtures {

namespace {

void setBgr(QImage& img, int x, int y, int r, int g, int b) {
    uchar* p = img.scanLine(y) + 3 * x;
    p[0] = static_cast<uchar>(b);
    p[1] = static_cast<uchar>(g);
    p[2] = static_cast<uchar>(r);
}

} // namespace

QImage gradient(int w, int h) {
    QImage img(w, h, QImage::Format_BGR888);
    const int dx = std::max(1, w - 1), dy = std::max(1, h - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setBgr(img, x, y, (x * 255) / dx, (y * 255) / dy, ((w - 1 - x + 2 * y) * 255) / (dx + 2 * dy));
    return img;
}

QImage blocks(int colors, int w, int h) {
    static const QRgb set[16] = {
        qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(200, 30, 40),   qRgb(20, 180, 60),
        qRgb(30, 40, 210), qRgb(250, 220, 10),  qRgb(0, 200, 200),   qRgb(190, 0, 190),
        qRgb(128, 64, 0),  qRgb(100, 100, 100), qRgb(255, 128, 128), qRgb(10, 90, 140),
        qRgb(77, 33, 200), qRgb(160, 200, 90),  qRgb(240, 140, 30),  qRgb(60, 60, 20)};
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QRgb c = set[((x / 5) + 3 * (y / 4)) % colors];
            setBgr(img, x, y, qRed(c), qGreen(c), qBlue(c));
        }
    return img;
}

QImage grayGradient(int w, int h) {
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = ((x + y) * 255) / (w + h - 2);
            setBgr(img, x, y, v, v, v);
        }
    return img;
}

QImage bilevel(int w, int h) {
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = (((x / 3) + (y / 2)) & 1) ? 255 : 0;
            setBgr(img, x, y, v, v, v);
        }
    return img;
}

Diff diff(const QImage& a0, const QImage& b0) {
    Diff d;
    const QImage a = a0.convertToFormat(QImage::Format_BGR888), b = b0.convertToFormat(QImage::Format_BGR888);
    if (a.size() != b.size()) {
        d.maxChannel = 256;
        return d;
    }
    long long sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            int m = 0;
            for (int c = 0; c < 3; ++c) {
                int v = std::abs(p[3 * x + c] - q[3 * x + c]);
                m = std::max(m, v);
                sum += v;
            }
            d.maxChannel = std::max(d.maxChannel, m);
            if (m) ++d.pixels;
        }
    }
    const double n = 3.0 * a.width() * a.height();
    d.meanAbs = n > 0 ? static_cast<double>(sum) / n : 0.0;
    return d;
}

QString outputDir() {
    QString dir = QString(VEXI_BINARY_DIR) + "/test-output/picture";
    QDir().mkpath(dir);
    return dir;
}

::testing::AssertionResult samePixels(const QImage& actual, const QImage& expected, int tolerance,
                                      const std::string& name, double meanTolerance) {
    if (actual.isNull()) return ::testing::AssertionFailure() << name << ": no picture";
    if (actual.format() != QImage::Format_BGR888)
        return ::testing::AssertionFailure() << name << ": format " << actual.format() << ", expected BGR888";
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << name << ": size " << actual.width() << "x" << actual.height()
                                             << ", expected " << expected.width() << "x" << expected.height();
    const Diff d = diff(actual, expected);
    if (d.maxChannel <= tolerance && d.meanAbs <= meanTolerance) return ::testing::AssertionSuccess();
    QString base = outputDir() + "/" + QString::fromStdString(name);
    base.replace(' ', '_');
    actual.save(base + "_actual.png", "PNG");
    expected.convertToFormat(QImage::Format_BGR888).save(base + "_expected.png", "PNG");
    return ::testing::AssertionFailure()
           << name << ": largest channel difference " << d.maxChannel << " (tolerance " << tolerance
           << "), mean " << d.meanAbs << " (tolerance " << meanTolerance << "), " << d.pixels
           << " pixels differ; pictures in " << base.toStdString() << "_*.png";
}

QByteArray ppm(const QImage& img0) {
    const QImage img = img0.convertToFormat(QImage::Format_BGR888);
    QByteArray out = QByteArray("P6\n") + QByteArray::number(img.width()) + " " +
                     QByteArray::number(img.height()) + "\n255\n";
    for (int y = 0; y < img.height(); ++y) {
        const uchar* p = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            out.append(static_cast<char>(p[3 * x + 2]));
            out.append(static_cast<char>(p[3 * x + 1]));
            out.append(static_cast<char>(p[3 * x]));
        }
    }
    return out;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool haveTool(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

ToolResult run(const QString& program, const QStringList& args) {
    ToolResult r;
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is not installed (it is in tools/debian-packages.txt)";
        return r;
    }
    QProcess p;
    p.start(exe, args);
    if (!p.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return r;
    }
    // A hang guard only; these tools answer in milliseconds.
    p.waitForFinished(120000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.raw = p.readAllStandardOutput();
    r.out = QString::fromLocal8Bit(r.raw);
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

void put16le(QByteArray& b, int at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32le(QByteArray& b, int at, std::uint32_t v) {
    put16le(b, at, v & 0xFFFF);
    put16le(b, at + 2, v >> 16);
}
void put16be(QByteArray& b, int at, unsigned v) {
    b[at] = static_cast<char>((v >> 8) & 0xFF);
    b[at + 1] = static_cast<char>(v & 0xFF);
}
void put32be(QByteArray& b, int at, std::uint32_t v) {
    put16be(b, at, v >> 16);
    put16be(b, at + 2, v & 0xFFFF);
}

namespace {

struct Out {
    QByteArray b;
    void u8(unsigned v) { b.append(static_cast<char>(v & 0xFF)); }
    void u16le(unsigned v) {
        u8(v);
        u8(v >> 8);
    }
    void u32le(std::uint32_t v) {
        u16le(v & 0xFFFF);
        u16le(v >> 16);
    }
    void u16be(unsigned v) {
        u8(v >> 8);
        u8(v);
    }
    void u32be(std::uint32_t v) {
        u16be(v >> 16);
        u16be(v & 0xFFFF);
    }
    void bytes(const QByteArray& a) { b.append(a); }
    void zeros(int n) { b.append(n, '\0'); }
};

// Channel c (0 red, 1 green, 2 blue) of row y.
std::vector<std::uint8_t> channelRow(const QImage& img, int y, int c) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(img.width()));
    const uchar* p = img.constScanLine(y);
    for (int x = 0; x < img.width(); ++x)
        row[static_cast<std::size_t>(x)] = p[3 * x + 2 - c];
    return row;
}

QByteArray packBits(const std::vector<std::uint8_t>& s) {
    QByteArray out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t run = 1;
        while (i + run < s.size() && run < 128 && s[i + run] == s[i])
            ++run;
        if (run >= 2) {
            out.append(static_cast<char>(1 - static_cast<int>(run)));
            out.append(static_cast<char>(s[i]));
            i += run;
            continue;
        }
        std::size_t n = 1;
        while (i + n < s.size() && n < 128 && !(i + n + 1 < s.size() && s[i + n] == s[i + n + 1]))
            ++n;
        out.append(static_cast<char>(n - 1));
        out.append(reinterpret_cast<const char*>(s.data() + i), static_cast<qsizetype>(n));
        i += n;
    }
    return out;
}

} // namespace

QByteArray psd(const QImage& img, bool rle, int depth) {
    Out o;
    o.bytes("8BPS");
    o.u16be(1);
    o.zeros(6);
    o.u16be(3);
    o.u32be(static_cast<std::uint32_t>(img.height()));
    o.u32be(static_cast<std::uint32_t>(img.width()));
    o.u16be(static_cast<unsigned>(depth));
    o.u16be(3); // RGB
    o.u32be(0);
    o.u32be(0);
    o.u32be(0);
    o.u16be(rle ? 1 : 0);
    std::vector<std::vector<std::uint8_t>> rows;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < img.height(); ++y) {
            std::vector<std::uint8_t> row = channelRow(img, y, c);
            if (depth == 16) {
                std::vector<std::uint8_t> wide;
                for (std::uint8_t v : row) {
                    wide.push_back(v); // v * 257, big-endian
                    wide.push_back(v);
                }
                row = wide;
            }
            rows.push_back(row);
        }
    if (!rle) {
        for (const auto& r : rows)
            o.b.append(reinterpret_cast<const char*>(r.data()), static_cast<qsizetype>(r.size()));
        return o.b;
    }
    std::vector<QByteArray> packed;
    for (const auto& r : rows)
        packed.push_back(packBits(r));
    for (const QByteArray& p : packed)
        o.u16be(static_cast<unsigned>(p.size()));
    for (const QByteArray& p : packed)
        o.bytes(p);
    return o.b;
}

QByteArray sgi(const QImage& img, bool rle) {
    Out o;
    o.u16be(474);
    o.u8(rle ? 1 : 0);
    o.u8(1);
    o.u16be(3);
    o.u16be(static_cast<unsigned>(img.width()));
    o.u16be(static_cast<unsigned>(img.height()));
    o.u16be(3);
    o.u32be(0);
    o.u32be(255);
    o.zeros(4 + 80);
    o.u32be(0);
    o.zeros(404);
    const int h = img.height();
    if (!rle) {
        for (int c = 0; c < 3; ++c)
            for (int y = h - 1; y >= 0; --y) {
                std::vector<std::uint8_t> row = channelRow(img, y, c);
                o.b.append(reinterpret_cast<const char*>(row.data()), static_cast<qsizetype>(row.size()));
            }
        return o.b;
    }
    std::vector<QByteArray> packed;
    for (int c = 0; c < 3; ++c)
        for (int y = h - 1; y >= 0; --y) {
            std::vector<std::uint8_t> row = channelRow(img, y, c);
            QByteArray p;
            std::size_t i = 0;
            while (i < row.size()) {
                std::size_t run = 1;
                while (i + run < row.size() && run < 127 && row[i + run] == row[i])
                    ++run;
                if (run >= 3) {
                    p.append(static_cast<char>(run));
                    p.append(static_cast<char>(row[i]));
                    i += run;
                    continue;
                }
                std::size_t n = std::min<std::size_t>(row.size() - i, 127);
                p.append(static_cast<char>(0x80 | n));
                p.append(reinterpret_cast<const char*>(row.data() + i), static_cast<qsizetype>(n));
                i += n;
            }
            p.append('\0');
            packed.push_back(p);
        }
    std::uint32_t offset = 512 + 2 * 4 * static_cast<std::uint32_t>(packed.size());
    for (const QByteArray& p : packed) {
        o.u32be(offset);
        offset += static_cast<std::uint32_t>(p.size());
    }
    for (const QByteArray& p : packed)
        o.u32be(static_cast<std::uint32_t>(p.size()));
    for (const QByteArray& p : packed)
        o.bytes(p);
    return o.b;
}

namespace {

QByteArray pspCompress(const std::vector<std::uint8_t>& s, int compression) {
    if (compression == 0)
        return QByteArray(reinterpret_cast<const char*>(s.data()), static_cast<qsizetype>(s.size()));
    if (compression == 1) {
        QByteArray out;
        std::size_t i = 0;
        while (i < s.size()) {
            std::size_t run = 1;
            while (i + run < s.size() && run < 127 && s[i + run] == s[i])
                ++run;
            if (run >= 2) {
                out.append(static_cast<char>(128 + run));
                out.append(static_cast<char>(s[i]));
                i += run;
                continue;
            }
            std::size_t n = std::min<std::size_t>(s.size() - i, 128);
            out.append(static_cast<char>(n));
            out.append(reinterpret_cast<const char*>(s.data() + i), static_cast<qsizetype>(n));
            i += n;
        }
        return out;
    }
    uLongf len = compressBound(static_cast<uLong>(s.size()));
    QByteArray out(static_cast<qsizetype>(len), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, s.data(), static_cast<uLong>(s.size()), 9);
    out.resize(static_cast<qsizetype>(len));
    return out;
}

void blockHeader(Out& o, int id, std::uint32_t initial, std::uint32_t total, int major) {
    o.bytes(QByteArray("~BK\0", 4));
    o.u16le(static_cast<unsigned>(id));
    if (major == 3) o.u32le(initial);
    o.u32le(total);
}

} // namespace

PspLayer pspLayer(const QImage& pixels, int left, int top, int opacity) {
    PspLayer layer;
    layer.pixels = pixels;
    layer.left = left;
    layer.top = top;
    layer.opacity = opacity;
    return layer;
}

QByteArray psp(int width, int height, const std::vector<PspLayer>& layers, int compression, int major) {
    const bool v3 = major == 3;
    Out o;
    o.bytes(QByteArray("Paint Shop Pro Image File\n\x1a\0\0\0\0\0", 32));
    o.u16le(static_cast<unsigned>(major));
    o.u16le(0);

    Out attr;
    if (!v3) attr.u32le(46);
    attr.u32le(static_cast<std::uint32_t>(width));
    attr.u32le(static_cast<std::uint32_t>(height));
    attr.zeros(8); // resolution
    attr.u8(1);
    attr.u16le(static_cast<unsigned>(compression));
    attr.u16le(24);
    attr.u16le(1);
    attr.u32le(1u << 24);
    attr.u8(0);
    attr.u32le(0);
    attr.u32le(0);
    attr.u16le(static_cast<unsigned>(layers.size()));
    if (!v3) attr.u32le(1);
    blockHeader(o, 0, static_cast<std::uint32_t>(attr.b.size()), static_cast<std::uint32_t>(attr.b.size()),
                major);
    o.bytes(attr.b);

    Out bank;
    for (const PspLayer& layer : layers) {
        const int lw = layer.pixels.width(), lh = layer.pixels.height();
        Out info;
        if (!v3) {
            info.u32le(121 + 5);
            info.u16le(5);
            info.bytes("Layer");
        } else {
            QByteArray name(256, '\0');
            name.replace(0, 5, "Layer");
            info.bytes(name);
        }
        info.u8(v3 ? 0 : 1); // raster
        for (int rect = 0; rect < 2; ++rect) {
            info.u32le(static_cast<std::uint32_t>(layer.left));
            info.u32le(static_cast<std::uint32_t>(layer.top));
            info.u32le(static_cast<std::uint32_t>(layer.left + lw));
            info.u32le(static_cast<std::uint32_t>(layer.top + lh));
        }
        info.u8(static_cast<unsigned>(layer.opacity));
        info.u8(0);
        info.u8(layer.visible ? 1 : 0);
        info.u8(0);
        info.u8(0);
        info.zeros(32);
        info.u8(0);
        info.u8(0);
        info.u8(0);
        info.u16le(0);
        info.zeros(40);
        const int channels = 3 + (layer.mask.empty() ? 0 : 1);
        if (v3) {
            info.u16le(layer.mask.empty() ? 1 : 2);
            info.u16le(static_cast<unsigned>(channels));
        } else {
            info.u32le(8);
            info.u16le(layer.mask.empty() ? 1 : 2);
            info.u16le(static_cast<unsigned>(channels));
        }
        Out chans;
        for (int c = 0; c < channels; ++c) {
            std::vector<std::uint8_t> plain;
            if (c < 3) {
                for (int y = 0; y < lh; ++y) {
                    std::vector<std::uint8_t> row = channelRow(layer.pixels, y, c);
                    plain.insert(plain.end(), row.begin(), row.end());
                }
            } else {
                plain = layer.mask;
            }
            const QByteArray data = pspCompress(plain, compression);
            Out ch;
            if (!v3) ch.u32le(16);
            ch.u32le(static_cast<std::uint32_t>(data.size()));
            ch.u32le(static_cast<std::uint32_t>(plain.size()));
            ch.u16le(c < 3 ? 0 : 1);
            ch.u16le(c < 3 ? static_cast<unsigned>(c + 1) : 0);
            const auto infoLen = static_cast<std::uint32_t>(ch.b.size());
            ch.bytes(data);
            blockHeader(chans, 5, infoLen, static_cast<std::uint32_t>(ch.b.size()), major);
            chans.bytes(ch.b);
        }
        const auto infoLen = static_cast<std::uint32_t>(info.b.size());
        blockHeader(bank, 4, infoLen, infoLen + static_cast<std::uint32_t>(chans.b.size()), major);
        bank.bytes(info.b);
        bank.bytes(chans.b);
    }
    blockHeader(o, 3, 0, static_cast<std::uint32_t>(bank.b.size()), major);
    o.bytes(bank.b);
    return o.b;
}

} // namespace fixtures
