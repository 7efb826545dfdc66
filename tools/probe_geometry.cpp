// vexi-probe's geometry command: rotate, resize or shift a file through the
// engine calls the Process menu's dialogs make (float FITS out). As a
// geometric command in the program, it clears the world coordinates first.
//
//   geometry IN OUT --rotate ANGLE [--centre X Y] [--enlarge]
//   geometry IN OUT --resize W H
//   geometry IN OUT --shift DX DY
//   ... [--interp nearest|linear|cubic] [--fill V]
// The centre defaults to the image's (width / 2, height / 2), the
// interpolation to nearest neighbour and the fill to 0.
#include "probe.h"

#include "CCDFile.h"
#include "Exception.h"
#include "VexiImage.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "geometry IN OUT (--rotate ANGLE [--centre X Y] [--enlarge] | --resize W H | "
                           "--shift DX DY) [--interp nearest|linear|cubic] [--fill V]";

int usage() {
    std::cerr << "usage: vexi-probe " << kUsage << "\n";
    return 2;
}

std::optional<double> number(const std::string& text) {
    double v = 0.0;
    const char* b = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(b, text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

int geometry(const std::vector<std::string>& args) {
    if (args.size() < 3) return usage();
    enum class Op { None, Rotate, Resize, Shift } op = Op::None;
    double a = 0, b = 0, angle = 0, fill = 0;
    std::optional<double> cx, cy;
    bool enlarge = false;
    int interp = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& o = args[i];
        auto take = [&](double* v) {
            if (i + 1 >= args.size()) return false;
            const auto n = number(args[++i]);
            if (!n) return false;
            *v = *n;
            return true;
        };
        if (o == "--rotate" && op == Op::None) {
            op = Op::Rotate;
            if (!take(&angle)) return usage();
        } else if ((o == "--resize" || o == "--shift") && op == Op::None) {
            op = o == "--resize" ? Op::Resize : Op::Shift;
            if (!take(&a) || !take(&b)) return usage();
        } else if (o == "--centre" || o == "--center") {
            double x = 0, y = 0;
            if (!take(&x) || !take(&y)) return usage();
            cx = x;
            cy = y;
        } else if (o == "--enlarge") {
            enlarge = true;
        } else if (o == "--fill") {
            if (!take(&fill)) return usage();
        } else if (o == "--interp" && i + 1 < args.size()) {
            const std::string& k = args[++i];
            if (k == "nearest")
                interp = 0;
            else if (k == "linear")
                interp = 1;
            else if (k == "cubic")
                interp = 2;
            else
                return usage();
        } else {
            return usage();
        }
    }
    if (op == Op::None) return usage();
    auto doc = probe::OpenDocument(args[0]);
    VexiImage engine;
    doc->ClearWCS();
    switch (op) {
    case Op::Rotate:
        engine.RotateImage(doc.get(), cx ? *cx : doc->data->Width() * 0.5, cy ? *cy : doc->data->Height() * 0.5,
                           angle, interp, enlarge, static_cast<float>(fill));
        break;
    case Op::Resize:
        if (a != std::floor(a) || b != std::floor(b) || std::fabs(a) > 1e9 || std::fabs(b) > 1e9) return usage();
        engine.ResizeImage(doc.get(), static_cast<int>(a), static_cast<int>(b), interp);
        break;
    case Op::Shift:
        engine.ShiftImage(doc.get(), a, b, interp, static_cast<float>(fill));
        break;
    case Op::None:
        break;
    }
    if (!doc->WriteFITS(args[1], PixelTypeFloat)) throw Exception("Error writing file.");
    return 0;
}

const probe::Registrar registrar([] { probe::AddCommand({"geometry", kUsage, geometry}); });

} // namespace
