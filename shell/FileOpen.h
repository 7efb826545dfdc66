// The one path by which an image enters the program in a new window: the
// open routine and Window > Duplicate. The document type codes, the names
// and filters they come from live in the model (DocumentFiles.h).
#pragma once

#include "DocumentFiles.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <string>

class TMDIChild;

class TFileOpen {
public:
    TFileOpen();
    ~TFileOpen();

    // The open dialog's filter: "text|patterns|text|patterns...".
    static QString GetFilter();
    // The same entries as Qt file-dialog filters ("text (*.a *.b)").
    static QStringList GetFilterList();
    static signed char GetFileType(std::string name);
    // True for the codes of picture files (read by the picture layer).
    static bool IsPictureType(signed char code);
    // Reads a picture file of one of those codes as 24-bit colour; throws
    // Exception when it cannot.
    static QImage ReadPicture(const std::string& fileName, signed char code);
    // Opens a file (or "Paste" / "Scan") into a new window; null and the open
    // error when that fails.
    TMDIChild* Open(std::string fileName);
    // The open error for a file, with the reader's reason (or what the
    // service knows of the file) after its name; paste and scan get the
    // error alone.
    static QString OpenErrorText(const std::string& fileName, signed char code, std::string reason);
    // A copy of the active window in a new window.
    void Duplicate();

    // Where a scan comes from; without one a scan fails like a bad file.
    using ScanFunction = QImage (*)();
    static void SetScanFunction(ScanFunction f);

    QImage Bitmap; // the working picture: BMP, read-only kinds, paste, scan
};
