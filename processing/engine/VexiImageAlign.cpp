// Gray engine: registration of an image onto a master's points.
#include "VexiImage.h"

#include "CCDFile.h"
#include "EngineBuffers.h"
#include "Exception.h"
#include "Warp.h"
#include "vexg.h"

#include <cmath>
#include <memory>

namespace {

double distance(VexiImage::RegistrationPoint a, VexiImage::RegistrationPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

void VexiImage::CheckRegistrationPoints(RegistrationPoint i1, RegistrationPoint i2, RegistrationPoint m1,
                                        RegistrationPoint m2, int method) {
    const auto finite = [](RegistrationPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    if (method == amShiftOnly) {
        if (!m1.IsSet()) throw Exception("At least one registration point must be set in master image.");
        if (!i1.IsSet()) throw Exception("At least one registration point must be set in image.");
        if (!finite(m1) || !finite(i1)) throw Exception("A registration point is not a number.");
        return;
    }
    if (method != amShiftScaleRotate) throw Exception("Unknown alignment method.");
    if (!m1.IsSet() || !m2.IsSet()) throw Exception("At least two registration points must be set in master image.");
    if (!i1.IsSet() || !i2.IsSet()) throw Exception("At least two registration points must be set in image.");
    if (!finite(m1) || !finite(m2) || !finite(i1) || !finite(i2))
        throw Exception("A registration point is not a number.");
    // Equal points give no scale and no direction.
    if (!(distance(m1, m2) > 1e-9)) throw Exception("The two registration points of the master image must differ.");
    if (!(distance(i1, i2) > 1e-9)) throw Exception("The two registration points of the image must differ.");
}

void VexiImage::RegisterImage(CCDFile* doc, RegistrationPoint i1, RegistrationPoint i2, RegistrationPoint m1,
                              RegistrationPoint m2, TRect bounds, int method, int interpolation, float fill,
                              double result[14]) {
    if (!doc || !doc->data || !doc->data->image) throw Exception("The document holds no image.");
    CheckRegistrationPoints(i1, i2, m1, m2, method);
    const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    CheckImageSize(w, h);
    if (interpolation < vexwarp::Nearest || interpolation > vexwarp::Cubic) throw Exception("Unknown interpolation.");
    double r[14] = {};

    // The map in point coordinates (pixel k centred on k), image to master.
    vexwarp::AffineMap forward;
    if (method == amShiftOnly) {
        r[2] = m1.x - i1.x;
        r[3] = m1.y - i1.y;
        forward = vexwarp::Translation(r[2], r[3]);
    } else {
        const double s = distance(m1, m2) / distance(i1, i2);
        // Two-argument arctangents, so that a half turn reads as one.
        double a = std::atan2(m1.y - m2.y, m1.x - m2.x) - std::atan2(i1.y - i2.y, i1.x - i2.x);
        a = std::remainder(a, 2.0 * M_PI);
        const double cx = s * (i1.x + i2.x) / 2.0, cy = s * (i1.y + i2.y) / 2.0;
        const double tx = (m1.x + m2.x) / 2.0 - cx, ty = (m1.y + m2.y) / 2.0 - cy;
        r[0] = cx;
        r[1] = cy;
        r[2] = tx;
        r[3] = ty;
        r[4] = s;
        r[5] = a;
        // P -> R(a) (s P - c) + c + t, R(a) = (cos a, -sin a; sin a, cos a).
        const double c = std::cos(a), sn = std::sin(a);
        forward.xx = s * c;
        forward.xy = -s * sn;
        forward.yx = s * sn;
        forward.yy = s * c;
        forward.tx = -(c * cx - sn * cy) + cx + tx;
        forward.ty = -(sn * cx + c * cy) + cy + ty;
        RectTransform_t t{};
        t.centerX = cx;
        t.centerY = cy;
        t.shiftX = tx;
        t.shiftY = ty;
        t.scale = s;
        t.angle = a;
        _TransformRect(VexgRect{0, 0, doc->data->Width(), doc->data->Height()}, &t);
        for (int k = 0; k < 4; ++k) {
            r[6 + 2 * k] = t.quad.p[k].x;
            r[7 + 2 * k] = t.quad.p[k].y;
        }
    }
    // Into the pixel frame (centres at k + 0.5) and the bounds' origin.
    const vexwarp::AffineMap frame = vexwarp::Translation(0.5 - bounds.left, 0.5 - bounds.top)
                                         .After(forward.After(vexwarp::Translation(-0.5, -0.5)));
    const vexwarp::AffineMap inverse = frame.Inverse();

    std::unique_ptr<vexm5::Image> source = enginebuffers::TakeSource(doc, w, h);
    const vexm5::Image& src = *source;
    vexm5::Image& dst = *doc->data->image;
    vexwarp::WarpAffine({src.pixelsF(), src.width(), src.height(), static_cast<std::ptrdiff_t>(src.rowBytes())},
                        {dst.pixelsF(), dst.width(), dst.height(), static_cast<std::ptrdiff_t>(dst.rowBytes())},
                        inverse, interpolation, fill);
    enginebuffers::Release(std::move(source));
    if (result)
        for (int k = 0; k < 14; ++k) result[k] = r[k];
    doc->UpdateHeader(true);
}
