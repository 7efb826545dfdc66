#include "FileOpen.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildFrame.h"
#include "ChildWin.h"
#include "ImageScrollBox.h"
#include "MessageService.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <filesystem>
#include <memory>

namespace {

TFileOpen::ScanFunction scanFunction = nullptr;

} // namespace

TFileOpen::TFileOpen() = default;
TFileOpen::~TFileOpen() = default;

void TFileOpen::SetScanFunction(ScanFunction f) { scanFunction = f; }

QString TFileOpen::GetFilter() { return docfiles::OpenFilter(); }

QStringList TFileOpen::GetFilterList() { return docfiles::OpenFilterList(); }

signed char TFileOpen::GetFileType(std::string name) { return docfiles::TypeOfName(name); }

bool TFileOpen::IsPictureType(signed char code) { return docfiles::IsPictureType(code); }

QImage TFileOpen::ReadPicture(const std::string& fileName, signed char code) {
    return docfiles::ReadPicture(fileName, code);
}

QString TFileOpen::OpenErrorText(const std::string& fileName, signed char code, std::string reason) {
    QString text = QStringLiteral("Unrecognized type or other error opening file.");
    if (code == dtPaste || code == dtScan) return text;
    if (reason.empty()) {
        // No reader said why: say what the service knows.
        std::error_code error;
        const auto size = std::filesystem::file_size(fileName, error);
        if (error)
            reason = error.message();
        else if (size == 0)
            reason = "the file is empty";
        else if (code == dtUnknown || code == dtFITS || code == dtSBIG)
            reason = "the file is neither a FITS nor an SBIG image";
        else
            reason = "files of this type are not read";
    }
    const QString name = QString::fromStdString(fileName);
    QString why = QString::fromStdString(reason);
    // The readers' own messages name the file already.
    if (!why.contains(name)) why = name + QStringLiteral(": ") + why;
    return text + QStringLiteral("\n\n") + why;
}

TMDIChild* TFileOpen::Open(std::string fileName) {
    BusyCursor busy;
    auto doc = std::make_unique<CCDFile>();
    signed char code = GetFileType(fileName);
    TMDIChild* child = nullptr;
    std::string reason; // the reader's own, shown after the open error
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
        case dtGIF:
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
            child = new TMDIChild(TChildFrame::CurrentWindow(), std::move(doc), pic, static_cast<char>(code), false);
            if (code == dtPaste || code == dtScan) child->SetModified(true);
            // Rendered before the frame adds and activates the window, so a
            // failure here leaves no trace of it in the frame.
            child->RefreshImage(false);
            child->Image->setVisible(true);
            TChildFrame::Current()->AddChild(child);
            child->Image->Redraw();
        }
    } catch (const std::exception& e) {
        reason = e.what();
        delete child;
        child = nullptr;
    }
    if (!child) {
        MessageService::error(TChildFrame::CurrentWindow(), OpenErrorText(fileName, code, reason));
        return nullptr;
    }
    child->FileName = fileName;
    child->Notify(ieFileOpened, 0, 0);
    return child;
}

void TFileOpen::Duplicate() {
    TMDIChild* source = TChildFrame::Current()->ActiveChild();
    if (!source) return;
    auto* child = new TMDIChild(TChildFrame::CurrentWindow(), source->ImageType, false);
    BusyCursor busy;
    child->CopyFrom(source);
    TChildFrame::Current()->AddChild(child);
    child->RefreshImage(true);
    child->Notify(ieNewImage, 0, 0);
}
