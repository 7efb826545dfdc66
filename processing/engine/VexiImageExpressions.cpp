#include "VexiImage.h"

#include "CCDFile.h"
#include "Exception.h"
#include "StExpression.h"
#include "parallel.h"
#include "vexm5.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The image an evaluation last replaced, kept for the next one of the same
// size: fresh memory is what a whole-frame result costs most.
std::mutex spareMutex;
std::unique_ptr<vexm5::Image> spare;

std::unique_ptr<vexm5::Image> resultFor(const vexm5::Image& img) {
    {
        std::lock_guard<std::mutex> lock(spareMutex);
        if (spare && spare->width() == img.width() && spare->height() == img.height() &&
            spare->channels() == 1 && spare->depth() == vexm5::Depth::F32) {
            std::unique_ptr<vexm5::Image> r = std::move(spare);
            r->clearROI();
            return r;
        }
        spare.reset();
    }
    return vexm5::allocateFP(img.width(), img.height(), false);
}

// The names a gray formula may use, in the order of their input slots.
constexpr const char* kGrayVariables[6] = {"pv", "dmin", "dmax", "offset", "x", "y"};
constexpr const char* kGrayConstants[2] = {"width", "height"};

} // namespace

QStringList VexiImage::ExpressionNames() {
    return TStExpression::HostNames(kGrayVariables, kGrayConstants);
}

void VexiImage::EvaluateExpressionPixels(const QString& text, const float* src, float* dst, int width,
                                         int height, float dmin, float dmax, vexm5::FiniteRange* range) {
    if (!src || !dst || width < 1 || height < 1) throw Exception("The document holds no image.");
    double bound[6] = {};
    TStExpression expr;
    expr.Expression = text;
    for (int i = 0; i < 6; ++i) expr.AddVariable(QString::fromLatin1(kGrayVariables[i]), &bound[i]);
    expr.AddConstant(QString::fromLatin1(kGrayConstants[0]), width);
    expr.AddConstant(QString::fromLatin1(kGrayConstants[1]), height);
    const std::shared_ptr<const TStProgram> prog = expr.Compile();
    const bool usePv = prog->UsesVariable(0), useOffset = prog->UsesVariable(3), useX = prog->UsesVariable(4);
    // A result that is no finite float fails where the text ends.
    const int endColumn = static_cast<int>(text.size()) + 1;
    const double lo = dmin, hi = dmax;
    StFirstError failure;
    std::mutex merge;

    vexm5::parallelRows(height, [&](int begin, int end) {
        vexm5::FiniteRange part;
        // Merged on every way out; a failed run's range is never used.
        struct Merge {
            std::mutex& lock;
            vexm5::FiniteRange* to;
            const vexm5::FiniteRange& from;
            ~Merge() {
                if (!to) return;
                const std::lock_guard<std::mutex> hold(lock);
                to->merge(from);
            }
        } mergeAtEnd{merge, range, part};
        constexpr int B = TStProgram::BlockSize;
        TStProgram::Workspace ws;
        double pv[B], off[B], xs[B];
        double yv = 0.0;
        const TStProgram::Input inputs[6] = {{pv, true},  {&lo, false}, {&hi, false},
                                             {off, true}, {xs, true},   {&yv, false}};
        for (int y = begin; y < end; ++y) {
            const long long row = static_cast<long long>(y) * width;
            if (failure.Past(row)) return;
            yv = y;
            const float* s = src + row;
            float* d = dst + row;
            for (int x0 = 0; x0 < width; x0 += B) {
                const int n = std::min(B, width - x0);
                if (usePv)
                    for (int i = 0; i < n; ++i)
                        pv[i] = s[x0 + i];
                if (useX)
                    for (int i = 0; i < n; ++i)
                        xs[i] = x0 + i;
                if (useOffset)
                    for (int i = 0; i < n; ++i)
                        off[i] = static_cast<double>(row + x0 + i);
                TStProgram::Error err;
                TStProgram::Result res;
                const int done = prog->Run(inputs, n, ws, &err, &res);
                int bad = 0;
                if (res.perPixel) {
                    for (int i = 0; i < done; ++i) {
                        const float f = static_cast<float>(res.values[i]);
                        d[x0 + i] = f;
                        bad |= !(std::fabs(f) <= 3.40282347e38f);
                    }
                } else {
                    const float f = static_cast<float>(res.values[0]);
                    std::fill(d + x0, d + x0 + done, f);
                    bad = done > 0 && !(std::fabs(f) <= 3.40282347e38f);
                }
                if (bad) {
                    int i = 0;
                    while (std::fabs(d[x0 + i]) <= 3.40282347e38f)
                        ++i;
                    failure.Report(row + x0 + i, stxNumericError, endColumn);
                    return;
                }
                if (done < n) {
                    failure.Report(row + x0 + done, err.code, err.column);
                    return;
                }
            }
            if (range) part.add(d, static_cast<std::size_t>(width));
        }
    });
    failure.ThrowIfAny();
}

void VexiImage::EvaluateExpression(CCDFile* doc, const QString& text) {
    if (!doc || !doc->data || !doc->data->image) throw Exception("The document holds no image.");
    vexm5::Image& img = *doc->data->image;
    // Evaluated into a new image, so that an error leaves the document whole.
    std::unique_ptr<vexm5::Image> result = resultFor(img);
    vexm5::FiniteRange range;
    EvaluateExpressionPixels(text, img.pixelsF(), result->pixelsF(), img.width(), img.height(),
                             doc->data->min, doc->data->max, &range);
    for (vexm5::BorderSide side : {vexm5::SideTop, vexm5::SideBottom, vexm5::SideLeft, vexm5::SideRight})
        result->setBorderMode(img.borderMode(side), side, img.borderValue());
    std::unique_ptr<vexm5::Image> old = std::move(doc->data->image);
    doc->data->image = std::move(result);
    doc->UpdateHeader(true, range);
    std::lock_guard<std::mutex> lock(spareMutex);
    spare = std::move(old);
}
