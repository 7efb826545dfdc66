#include "FileOpen.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "Main.h"
#include "MessageService.h"
#include "Picture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

struct FilterEntry {
    const char* text;
    const char* patterns;
};

const FilterEntry kFilter[] = {
    {"All files (*.*)", "*.*"},
    {"Adobe Photoshop (*.psd, *.pdd)", "*.psd;*.pdd"},
    {"Flexible Image Transport System (*.fits, *.fts, *.fit, *.gz)", "*.fits;*.fts;*.fit;*.gz"},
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
    {".rgb", dtSGI},   {".rgba", dtSGI},  {".sgi", dtSGI},
};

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
    default: return picture::Format::Unknown;
    }
}

TFileOpen::ScanFunction scanFunction = nullptr;

} // namespace

TFileOpen::TFileOpen() = default;
TFileOpen::~TFileOpen() = default;

void TFileOpen::SetScanFunction(ScanFunction f) { scanFunction = f; }

QString TFileOpen::GetFilter() {
    QStringList parts;
    for (const FilterEntry& e : kFilter) parts << QString::fromUtf8(e.text) << QString::fromUtf8(e.patterns);
    return parts.join(QLatin1Char('|'));
}

QStringList TFileOpen::GetFilterList() {
    QStringList list;
    for (const FilterEntry& e : kFilter) {
        QString text = QString::fromUtf8(e.text);
        text = text.left(text.indexOf(QLatin1String(" (")));
        QString patterns = QString::fromUtf8(e.patterns);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        list << text + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return list;
}

signed char TFileOpen::GetFileType(std::string name) {
    if (name == "Paste") return dtPaste;
    if (name == "Scan") return dtScan;
    std::string ext;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.find_first_of("/\\:", dot) == std::string::npos) ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    for (const ExtensionType& e : kExtensions)
        if (ext == e.ext) return e.code;
    return dtUnknown;
}

bool TFileOpen::IsPictureType(signed char code) { return pictureFormat(code) != picture::Format::Unknown; }

QImage TFileOpen::ReadPicture(const std::string& fileName, signed char code) {
    const picture::Format format = pictureFormat(code);
    if (format == picture::Format::Unknown) throw Exception("Unrecognized type or other error opening file.");
    return picture::readAs(QString::fromStdString(fileName), format);
}

TMDIChild* TFileOpen::Open(std::string fileName) {
    BusyCursor busy;
    auto doc = std::make_unique<CCDFile>();
    signed char code = GetFileType(fileName);
    TMDIChild* child = nullptr;
    try {
        bool ok = false;
        const QImage* pic = nullptr;
        QImage own;
        switch (code) {
        case dtFITS: ok = doc->ReadFITS(fileName); break;
        case dtSBIG: ok = doc->ReadSBIG(fileName); break;
        case dtUnknown:
            ok = doc->Open(fileName, cftUnknown);
            if (ok) code = doc->GetDocumentType();
            break;
        case dtBMP:
        case dtPSD:
        case dtPSP:
        case dtPPM:
        case dtSGI:
            Bitmap = ReadPicture(fileName, code);
            pic = &Bitmap;
            ok = true;
            break;
        case dtJPEG:
        case dtPNG:
        case dtTIFF:
        case dtPCX:
        case dtDCX:
        case dtTGA:
            own = ReadPicture(fileName, code);
            pic = &own;
            ok = true;
            break;
        case dtScan:
            if (scanFunction) {
                QImage scanned = scanFunction();
                if (!scanned.isNull()) {
                    Bitmap = scanned;
                    pic = &Bitmap;
                    ok = true;
                }
            }
            break;
        case dtPaste: {
            const QMimeData* clip = QApplication::clipboard()->mimeData();
            if (clip && clip->hasImage()) {
                QImage img = QApplication::clipboard()->image();
                if (!img.isNull()) {
                    Bitmap = img.convertToFormat(QImage::Format_BGR888);
                    pic = &Bitmap;
                    ok = true;
                }
            }
            break;
        }
        default: break;
        }
        if (ok && pic) {
            const bool pseudo = code == dtPaste || code == dtScan;
            doc->header->AddString("FILENAME", pseudo ? "New.bmp" : fileName, "");
        }
        if (ok) {
            child = new TMDIChild(MainForm, std::move(doc), pic, static_cast<char>(code), false);
            if (code == dtPaste || code == dtScan) child->SetModified(true);
            MainForm->AddChild(child);
            child->RefreshImage(true);
        }
    } catch (const std::exception&) {
        delete child;
        child = nullptr;
    }
    if (!child) {
        MessageService::error(MainForm, QStringLiteral("Unrecognized type or other error opening file."));
        return nullptr;
    }
    child->FileName = fileName;
    child->Notify(ieFileOpened, 0, 0);
    return child;
}

void TFileOpen::Duplicate() {
    TMDIChild* source = MainForm->ActiveChild();
    if (!source) return;
    auto* child = new TMDIChild(MainForm, source->ImageType, false);
    BusyCursor busy;
    child->CopyFrom(source);
    MainForm->AddChild(child);
    child->RefreshImage(true);
    child->Notify(ieNewImage, 0, 0);
}
