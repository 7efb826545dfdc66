// vexi-probe's picture files: `info` reads every picture kind the open
// service reads, and `convert` writes the picture formats the save dialog
// offers, from a colour picture or from a gray document's rendered view,
// with the save dialog's options:
//   --option pixel=0..5        black and white .. true colour (default 5)
//   --option quantize=0|1 --option dither=0|1   colour reduction
//   --option quality=0..100 --option progressive=0|1   JPEG
//   --option compression=N     PNG 0..2 (Low, Medium, High), TIFF 0..6
//   --option interlace=0|1     PNG
#include "probe.h"

#include "CCDExport.h"
#include "CCDFile.h"
#include "CCDRender.h"
#include "Exception.h"
#include "DocumentFiles.h"

#include <charconv>
#include <set>
#include <string>

namespace {

// A numeric option within its range, or its default when not given.
int option(const probe::ConvertOptions& o, const std::string& name, int def, int lo, int hi) {
    const auto it = o.values.find(name);
    if (it == o.values.end()) return def;
    int v = 0;
    const std::string& t = it->second;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size() || v < lo || v > hi)
        throw Exception("--option " + name + " wants " + std::to_string(lo) + " to " + std::to_string(hi) +
                        ", not \"" + t + "\".");
    return v;
}

struct Choices {
    std::uint8_t pixel;
    bool quantize, dither, progressive, interlace;
    std::uint8_t quality, compression;
};

Choices choices(const probe::ConvertOptions& o, int maxCompression) {
    static const std::set<std::string> known = {"pixel",   "quantize",    "dither",     "quality",
                                                "progressive", "compression", "interlace"};
    for (const auto& [name, value] : o.values)
        if (!known.count(name)) throw Exception("Unknown option \"" + name + "\".");
    Choices c;
    c.pixel = static_cast<std::uint8_t>(option(o, "pixel", 5, 0, 5));
    c.quantize = option(o, "quantize", 0, 0, 1) != 0;
    c.dither = option(o, "dither", 0, 0, 1) != 0;
    c.quality = static_cast<std::uint8_t>(option(o, "quality", 100, 0, 100));
    c.progressive = option(o, "progressive", 0, 0, 1) != 0;
    c.compression = static_cast<std::uint8_t>(option(o, "compression", 0, 0, maxCompression));
    c.interlace = option(o, "interlace", 0, 0, 1) != 0;
    return c;
}

const CCDRender& renderer() {
    static const CCDRender r;
    return r;
}

enum class Kind { Bmp, Dcx, Pcx, Tga, Jpeg, Png, Tiff };

int maxCompression(Kind k) { return k == Kind::Png ? 2 : k == Kind::Tiff ? 6 : 0; }

void writeGray(Kind k, CCDFile& doc, const std::string& out, const probe::ConvertOptions& o) {
    const Choices c = choices(o, maxCompression(k));
    const CCDExport e(renderer());
    const QString name = QString::fromStdString(out);
    switch (k) {
    case Kind::Bmp: e.SaveBMP(&doc, name, c.pixel); break;
    case Kind::Dcx: e.SaveDCX(&doc, name, c.pixel); break;
    case Kind::Pcx: e.SavePCX(&doc, name, c.pixel); break;
    case Kind::Tga: e.SaveTGA(&doc, name, c.pixel); break;
    case Kind::Jpeg: e.SaveJPEG(&doc, name, c.pixel, c.quality, c.progressive); break;
    case Kind::Png: e.SavePNG(&doc, name, c.pixel, c.compression, c.interlace); break;
    case Kind::Tiff: e.SaveTIFF(&doc, name, c.pixel, c.compression); break;
    }
}

void writeColor(Kind k, const QImage& pic, const std::string& out, const probe::ConvertOptions& o) {
    const Choices c = choices(o, maxCompression(k));
    const QString name = QString::fromStdString(out);
    switch (k) {
    case Kind::Bmp: CCDExport::SaveColorBMP(pic, name, c.pixel, c.quantize, c.dither); break;
    case Kind::Dcx: CCDExport::SaveColorDCX(pic, name, c.pixel, c.quantize, c.dither); break;
    case Kind::Pcx: CCDExport::SaveColorPCX(pic, name, c.pixel, c.quantize, c.dither); break;
    case Kind::Tga: CCDExport::SaveColorTGA(pic, name, c.pixel, c.quantize, c.dither); break;
    case Kind::Jpeg:
        CCDExport::SaveColorJPEG(pic, name, c.pixel, c.quality, c.progressive, c.quantize, c.dither);
        break;
    case Kind::Png:
        CCDExport::SaveColorPNG(pic, name, c.pixel, c.compression, c.interlace, c.quantize, c.dither);
        break;
    case Kind::Tiff: CCDExport::SaveColorTIFF(pic, name, c.pixel, c.compression, c.quantize, c.dither); break;
    }
}

void registerAll() {
    probe::SetPictureReader([](const std::string& path) -> std::optional<probe::Picture> {
        const signed char code = docfiles::TypeOfName(path);
        if (!docfiles::IsPictureType(code)) return std::nullopt;
        return probe::Picture{code, docfiles::ReadPicture(path, code)};
    });
    const std::pair<std::vector<std::string>, Kind> kinds[] = {
        {{".bmp"}, Kind::Bmp},          {{".dcx"}, Kind::Dcx},          {{".pcx", ".pcc"}, Kind::Pcx},
        {{".tga"}, Kind::Tga},          {{".jpg", ".jpeg"}, Kind::Jpeg}, {{".png"}, Kind::Png},
        {{".tif", ".tiff"}, Kind::Tiff},
    };
    for (const auto& [extensions, kind] : kinds) {
        const Kind k = kind;
        probe::AddWriter({extensions,
                          [k](CCDFile& doc, const std::string& out, const probe::ConvertOptions& o) {
                              writeGray(k, doc, out, o);
                          },
                          {},
                          [k](const QImage& pic, const std::string& out, const probe::ConvertOptions& o) {
                              writeColor(k, pic, out, o);
                          }});
    }
}

const probe::Registrar registrar(registerAll);

} // namespace
