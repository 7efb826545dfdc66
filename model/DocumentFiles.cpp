#include "DocumentFiles.h"

#include "CCDExport.h"
#include "CCDFits.h"
#include "CCDFile.h"
#include "CCDHeader.h"
#include "Exception.h"
#include "FilePath.h"
#include "Picture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

namespace docfiles {

namespace {

struct FilterEntry {
    const char* text;
    const char* patterns;
};

const FilterEntry kOpenFilter[] = {
    {"All files (*.*)", "*.*"},
    {"Adobe Photoshop (*.psd, *.pdd)", "*.psd;*.pdd"},
    {"Flexible Image Transport System (*.fits, *.fts, *.fit, *.gz)", "*.fits;*.fts;*.fit;*.gz"},
    {"Graphics Interchange Format (*.gif)", "*.gif"},
    {"JPEG (*.jpeg, *.jpg)", "*.jpeg;*.jpg"},
    {"Paintshop Pro (*.psp)", "*.psp"},
    {"Portable Network Graphics (*.png)", "*.png"},
    {"Portable Pixel/Gray/Bit Map (*.ppm, *.pgm, *.pbm)", "*.ppm;*.pgm;*.pbm"},
    {"SBIG Image File (*.255, *.237, *.st?)", "*.255;*.237;*.st?"},
    {"SGI Image (*.bw, *.rgb, *.rgba, *.sgi)", "*.bw;*.rgb;*.rgba;*.sgi"},
    {"Tagged Image File Format (*.tiff, *.tif)", "*.tiff;*.tif"},
    {"Truevision Targa (*.tga, *.vst, *.afi)", "*.tga;*.vst;*.afi"},
    {"Windows Bitmap (*.bmp)", "*.bmp"},
    {"Zsoft Paintbrush (*.pcx, *.pcc)", "*.pcx;*.pcc"},
    {"Zsoft Multipage Paintbrush (*.dcx)", "*.dcx"},
};

struct ExtensionType {
    const char* ext;
    signed char code;
};

const ExtensionType kExtensions[] = {
    {".fit", dtFITS},  {".fits", dtFITS}, {".fts", dtFITS},  {".255", dtSBIG},  {".237", dtSBIG}, {".st5", dtSBIG},
    {".st6", dtSBIG},  {".st7", dtSBIG},  {".st8", dtSBIG},  {".st9", dtSBIG},  {".bmp", dtBMP},  {".jpeg", dtJPEG},
    {".jpg", dtJPEG},  {".png", dtPNG},   {".tiff", dtTIFF}, {".tif", dtTIFF},  {".pcx", dtPCX},  {".pcc", dtPCX},
    {".dcx", dtDCX},   {".tga", dtTGA},   {".vst", dtTGA},   {".afi", dtTGA},   {".psd", dtPSD},  {".pdd", dtPSD},
    {".psp", dtPSP},   {".pcd", dtPCD},   {".ppm", dtPPM},   {".pgm", dtPPM},   {".pbm", dtPPM},  {".bw", dtSGI},
    {".rgb", dtSGI},   {".rgba", dtSGI},  {".sgi", dtSGI},   {".gif", dtGIF},
};

constexpr SaveFormat kGrayFormats[] = {
    {"Adobe Photoshop 16-Bit (*.psd)", dtPSD},
    {"Flexible Image Transport System (*.fit)", dtFITS},
    {"JPEG (*.jpg)", dtJPEG},
    {"Portable Network Graphics (*.png)", dtPNG},
    {"SBIG Type 3 (*.st?)", dtSBIG},
    {"Tagged Image File Format (*.tif)", dtTIFF},
    {"Tagged Image File Format 16-Bit (*.tif)", dtTIFF16},
    {"Truevision Targa (*.tga)", dtTGA},
    {"Windows Bitmap (*.bmp)", dtBMP},
    {"Zsoft Multipage Paintbrush (*.dcx)", dtDCX},
    {"Zsoft Paintbrush (*.pcx)", dtPCX},
};

constexpr SaveFormat kColorFormats[] = {
    {"JPEG (*.jpg)", dtJPEG},
    {"Portable Network Graphics (*.png)", dtPNG},
    {"Tagged Image File Format (*.tif)", dtTIFF},
    {"Truevision Targa (*.tga)", dtTGA},
    {"Windows Bitmap (*.bmp)", dtBMP},
    {"Zsoft Multipage Paintbrush (*.dcx)", dtDCX},
    {"Zsoft Paintbrush (*.pcx)", dtPCX},
};

constexpr SbigCamera kSbigCameras[] = {
    {"ST-255", ".255"}, {"ST-237", ".237"}, {"ST-4X", ".stx"}, {"ST-5", ".st5"}, {"ST-6", ".st6"},
    {"ST-7", ".st7"},   {"ST-8", ".st8"},   {"ST-9", ".st9"},  {"STK", ".stk"}, {"STV", ".stv"},
};

// One row a type the save dialog offers: the extension it proposes, the
// folder browser's patterns and the extension its writer gives the file
// (null: the name is written as it is).
struct SaveKind {
    signed char type;
    const char* proposed;
    const char* filter;
    const char* written;
};

constexpr SaveKind kSaveKinds[] = {
    {dtFITS, ".fit", "*.fits;*.fts;*.fit;*.gz", ".fit"},
    {dtSBIG, "", "*.255;*.237;*.st?", nullptr},
    {dtBMP, ".bmp", "*.bmp", ".bmp"},
    {dtJPEG, ".jpg", "*.jpeg;*.jpg", ".jpg"},
    {dtPNG, ".png", "*.png", ".png"},
    {dtTIFF, ".tif", "*.tiff;*.tif", ".tif"},
    {dtTIFF16, ".tif", "*.tiff;*.tif", ".tif"},
    {dtPCX, ".pcx", "*.pcx;*.pcc", ".pcx"},
    {dtDCX, ".dcx", "*.dcx", ".dcx"},
    {dtTGA, ".tga", "*.tga;*.vst;*.afi", ".tga"},
    {dtPSD, ".psd", "*.psd", ".psd"},
};

const SaveKind* kindOf(signed char type) {
    for (const SaveKind& k : kSaveKinds)
        if (k.type == type) return &k;
    return nullptr;
}

picture::Format pictureFormat(signed char code) {
    switch (code) {
    case dtBMP: return picture::Format::Bmp;
    case dtJPEG: return picture::Format::Jpeg;
    case dtPNG: return picture::Format::Png;
    case dtTIFF: return picture::Format::Tiff;
    case dtPCX: return picture::Format::Pcx;
    case dtDCX: return picture::Format::Dcx;
    case dtTGA: return picture::Format::Tga;
    case dtPSD: return picture::Format::Psd;
    case dtPSP: return picture::Format::Psp;
    case dtPPM: return picture::Format::Pnm;
    case dtSGI: return picture::Format::Sgi;
    case dtGIF: return picture::Format::Gif;
    default: return picture::Format::Unknown;
    }
}

bool endsWithGz(const std::string& name) {
    return name.size() >= 3 && std::equal(name.end() - 3, name.end(), ".gz", [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

[[noreturn]] void cannotWrite(const std::string& target) {
    throw Exception("Cannot write the file \"" + target + "\".");
}

void setPreferenceCards(CCDFile& file, const SaveOptions& o) {
    CCDHeader& header = *file.header;
    for (const auto& [keyword, value] : o.preferenceCards)
        if (!value.empty()) header.SetString(keyword, value, " ");
    if (o.type == dtFITS && !o.processingNote.empty()) header.AddComment(o.processingNote);
}

bool writeFits(CCDFile& file, const std::string& target, bool gzip, PixelType pixelType) {
    return gzip ? CCDExport::WriteFITSGzip(&file, target, pixelType) : file.WriteFITS(target, pixelType);
}

} // namespace

QString OpenFilter() {
    QStringList parts;
    for (const FilterEntry& e : kOpenFilter) parts << QString::fromUtf8(e.text) << QString::fromUtf8(e.patterns);
    return parts.join(QLatin1Char('|'));
}

QStringList OpenFilterList() {
    QStringList list;
    for (const FilterEntry& e : kOpenFilter) {
        QString text = QString::fromUtf8(e.text);
        text = text.left(text.indexOf(QLatin1String(" (")));
        QString patterns = QString::fromUtf8(e.patterns);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        list << text + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return list;
}

signed char TypeOfName(const std::string& name) {
    if (name == "Paste") return dtPaste;
    if (name == "Scan") return dtScan;
    std::string ext = filepath::Extension(name);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    for (const ExtensionType& e : kExtensions)
        if (ext == e.ext) return e.code;
    return dtUnknown;
}

bool IsPictureType(signed char type) { return pictureFormat(type) != picture::Format::Unknown; }

QImage ReadPicture(const std::string& fileName, signed char type) {
    const picture::Format format = pictureFormat(type);
    if (format == picture::Format::Unknown) throw Exception("Unrecognized type or other error opening file.");
    return picture::readAs(QString::fromStdString(fileName), format);
}

std::span<const SaveFormat> SaveFormats(bool gray) {
    if (gray) return {kGrayFormats, std::size(kGrayFormats)};
    return {kColorFormats, std::size(kColorFormats)};
}

std::span<const SbigCamera> SbigCameras() { return {kSbigCameras, std::size(kSbigCameras)}; }

const char* ProposedExtension(signed char type) {
    const SaveKind* k = kindOf(type);
    return k ? k->proposed : nullptr;
}

const char* BrowserFilter(signed char type) {
    const SaveKind* k = kindOf(type);
    return k ? k->filter : nullptr;
}

bool HasWriter(bool gray, SaveMode mode, signed char type) {
    if (mode == SaveMode::Save && gray) return type == dtFITS || type == dtSBIG;
    if (gray) return type == dtFITS || type == dtSBIG || (type >= dtBMP && type <= dtPSD);
    return type >= dtBMP && type <= dtTGA && type != dtTIFF16;
}

bool SavesInPlace(signed char type) {
    switch (type) {
    case dtFITS:
    case dtSBIG:
    case dtBMP:
    case dtJPEG:
    case dtPNG:
    case dtTIFF:
    case dtPCX:
    case dtDCX:
    case dtTGA: return true;
    default: return false;
    }
}

SaveOptions InPlaceOptions(signed char type, const std::string& fileName) {
    SaveOptions o;
    o.mode = SaveMode::Save;
    o.type = type == dtPaste ? static_cast<signed char>(dtPNG) : type;
    o.fitsDataType = PixelTypeFloat;
    o.gzip = o.type == dtFITS && endsWithGz(fileName);
    return o;
}

std::string TargetFileName(const SaveOptions& o, const std::string& name) {
    if (name.empty()) return name;
    if (o.type == dtFITS && o.gzip) return endsWithGz(name) ? name : filepath::ReplaceExtension(name, ".gz");
    if (o.type == dtFITS) return FitsOutputName(name);
    const SaveKind* k = kindOf(o.type);
    return k && k->written ? filepath::ReplaceExtension(name, k->written) : name;
}

bool SaveGray(CCDFile& file, const std::string& target, const SaveOptions& o, const CCDRender& renderer) {
    if (!HasWriter(true, o.mode, o.type)) return false;
    if (!filepath::HasBaseName(target)) throw Exception("No file name was given.");
    if (!file.data || !file.header) throw Exception("There is no document to save.");
    if (o.mode == SaveMode::Save) {
        bool written = false;
        if (o.type == dtFITS)
            written = writeFits(file, target, o.gzip, PixelTypeFloat);
        else
            written = file.WriteSBIG(target, std::string());
        if (!written) cannotWrite(target);
        return true;
    }

    if (o.type == dtFITS || o.type == dtSBIG) setPreferenceCards(file, o);

    const CCDExport exporter(renderer);
    const QString name = QString::fromStdString(target);
    bool written = false;
    switch (o.type) {
    case dtFITS: {
        const auto pixelType = static_cast<PixelType>(o.fitsDataType);
        written = writeFits(file, target, o.gzip, pixelType);
        break;
    }
    case dtSBIG: written = file.WriteSBIG(target, o.sbigCameraModel); break;
    case dtBMP: written = exporter.SaveBMP(&file, name, o.pixelFormat); break;
    case dtJPEG: written = exporter.SaveJPEG(&file, name, o.pixelFormat, o.jpegQuality, o.interlaced); break;
    case dtPNG: written = exporter.SavePNG(&file, name, o.pixelFormat, o.pngCompression, o.interlaced); break;
    case dtTIFF: written = exporter.SaveTIFF(&file, name, o.pixelFormat, o.tiffCompression); break;
    case dtTIFF16: written = file.WriteTIFF(target); break;
    case dtPCX: written = exporter.SavePCX(&file, name, o.pixelFormat); break;
    case dtDCX: written = exporter.SaveDCX(&file, name, o.pixelFormat); break;
    case dtTGA: written = exporter.SaveTGA(&file, name, o.pixelFormat); break;
    case dtPSD: written = file.WritePSD(target); break;
    default: return false;
    }
    if (!written) cannotWrite(target);
    return true;
}

bool SaveColor(const QImage& picture, const std::string& target, const SaveOptions& o) {
    if (!HasWriter(false, o.mode, o.type)) return false;
    if (!filepath::HasBaseName(target)) throw Exception("No file name was given.");
    const QString name = QString::fromStdString(target);
    // File > Save writes full colour with the default options.
    const bool save = o.mode == SaveMode::Save;
    const unsigned char format = save ? static_cast<unsigned char>(picture::ifTrueColor) : o.pixelFormat;
    const bool quantize = !save && o.quantize;
    const bool dither = !save && o.dither;
    const bool interlaced = !save && o.interlaced;
    bool written = false;
    switch (o.type) {
    case dtBMP: written = CCDExport::SaveColorBMP(picture, name, format, quantize, dither); break;
    case dtJPEG:
        written = CCDExport::SaveColorJPEG(picture, name, format, save ? 100 : o.jpegQuality, interlaced, quantize,
                                           dither);
        break;
    case dtPNG:
        written = CCDExport::SaveColorPNG(picture, name, format, save ? 0 : o.pngCompression, interlaced, quantize,
                                          dither);
        break;
    case dtTIFF:
        written = CCDExport::SaveColorTIFF(picture, name, format, save ? 0 : o.tiffCompression, quantize, dither);
        break;
    case dtPCX: written = CCDExport::SaveColorPCX(picture, name, format, quantize, dither); break;
    case dtDCX: written = CCDExport::SaveColorDCX(picture, name, format, quantize, dither); break;
    case dtTGA: written = CCDExport::SaveColorTGA(picture, name, format, quantize, dither); break;
    default: return false;
    }
    if (!written) cannotWrite(target);
    return true;
}

} // namespace docfiles
