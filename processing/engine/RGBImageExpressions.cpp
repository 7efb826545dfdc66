#include "RGBImage.h"

#include "Exception.h"
#include "StExpression.h"
#include "parallel.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// The names a channel formula may use, in the order of their input slots.
constexpr const char* kColorVariables[12] = {"rpv",  "gpv",  "bpv",  "rmin",   "rmax", "gmin",
                                             "gmax", "bmin", "bmax", "offset", "x",    "y"};
constexpr const char* kColorConstants[2] = {"height", "width"};

} // namespace

QStringList RGBImage::ExpressionNames() {
    return TStExpression::HostNames(kColorVariables, kColorConstants);
}

void RGBImage::Evaluate(QImage* picture, const QString& red, const QString& green, const QString& blue) {
    if (!picture || picture->isNull()) throw Exception("The window holds no picture.");
    // Worked on a copy, committed only when all three passes succeed.
    QImage work = picture->convertToFormat(QImage::Format_BGR888);
    if (work.constBits() == picture->constBits()) work.detach();
    const int w = work.width(), h = work.height();
    // [0..2] minima and [4..6] maxima of blue, green, red.
    int minMax[8];
    const TRect whole{0, 0, w, h};
    RegionMinMax(&work, &whole, minMax);
    uchar* bits = work.bits();
    const qsizetype stride = work.bytesPerLine();

    // Passes in byte order: blue (byte 0), green, red.
    const QString* texts[3] = {&blue, &green, &red};
    for (int channel = 0; channel < 3; ++channel) {
        double bound[12] = {};
        TStExpression expr;
        expr.Expression = *texts[channel];
        for (int i = 0; i < 12; ++i)
            expr.AddVariable(QString::fromLatin1(kColorVariables[i]), &bound[i]);
        expr.AddConstant(QString::fromLatin1(kColorConstants[0]), h);
        expr.AddConstant(QString::fromLatin1(kColorConstants[1]), w);
        const std::shared_ptr<const TStProgram> prog = expr.Compile();
        bool uses[12];
        for (int i = 0; i < 12; ++i)
            uses[i] = prog->UsesVariable(i);
        // Slots 3..8: rmin, rmax, gmin, gmax, bmin, bmax.
        const double ranges[6] = {double(minMax[2]), double(minMax[6]), double(minMax[1]),
                                  double(minMax[5]), double(minMax[0]), double(minMax[4])};
        StFirstError failure;
        vexm5::parallelRows(h, [&](int begin, int end) {
            constexpr int B = TStProgram::BlockSize;
            TStProgram::Workspace ws;
            double rpv[B], gpv[B], bpv[B], off[B], xs[B];
            double yv = 0.0;
            TStProgram::Input inputs[12] = {{rpv, true}, {gpv, true}, {bpv, true}};
            for (int i = 0; i < 6; ++i)
                inputs[3 + i] = {&ranges[i], false};
            inputs[9] = {off, true};
            inputs[10] = {xs, true};
            inputs[11] = {&yv, false};
            for (int y = begin; y < end; ++y) {
                const long long row = static_cast<long long>(y) * w;
                if (failure.Past(row)) return;
                yv = y;
                uchar* line = bits + y * stride;
                for (int x0 = 0; x0 < w; x0 += B) {
                    const int n = std::min(B, w - x0);
                    const uchar* p = line + 3 * x0;
                    if (uses[0])
                        for (int i = 0; i < n; ++i)
                            rpv[i] = p[3 * i + 2];
                    if (uses[1])
                        for (int i = 0; i < n; ++i)
                            gpv[i] = p[3 * i + 1];
                    if (uses[2])
                        for (int i = 0; i < n; ++i)
                            bpv[i] = p[3 * i];
                    if (uses[9])
                        for (int i = 0; i < n; ++i)
                            off[i] = static_cast<double>(row + x0 + i + 1);
                    if (uses[10])
                        for (int i = 0; i < n; ++i)
                            xs[i] = x0 + i;
                    TStProgram::Error err;
                    TStProgram::Result res;
                    const int done = prog->Run(inputs, n, ws, &err, &res);
                    uchar* q = line + 3 * x0 + channel;
                    const int step = res.perPixel ? 1 : 0;
                    for (int i = 0; i < done; ++i)
                        q[3 * i] =
                            static_cast<uchar>(std::nearbyint(std::clamp(res.values[i * step], 0.0, 255.0)));
                    if (done < n) {
                        failure.Report(row + x0 + done, err.code, err.column);
                        return;
                    }
                }
            }
        });
        failure.ThrowIfAny();
    }
    *picture = work;
}
