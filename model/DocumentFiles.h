// The kinds of file a document comes from and goes to: the document type
// codes, the mapping from a file name to them, the open filter, the formats
// each save command offers with their extensions and writers, and the two
// save routines. No window is involved: the save dialog only gathers a
// SaveOptions value, File > Save builds one itself, and automation will do
// the same.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <span>
#include <string>
#include <utility>
#include <vector>

class CCDFile;
class CCDRender;

// Document type codes of the image windows; 4 and 7 are the gray kinds.
enum DocumentType : signed char {
    dtNone = 0,
    dtUnknown = 1,
    dtPaste = 2,
    dtScan = 3,
    dtFITS = 4,
    dtSBIG = 7,
    dtBMP = 8,
    dtJPEG = 9,
    dtPNG = 10,
    dtTIFF = 11,
    dtTIFF16 = 12,
    dtPCX = 13,
    dtDCX = 14,
    dtTGA = 15,
    dtPSD = 16,
    dtPSP = 17,
    dtPCD = 18,
    dtPPM = 19,
    dtSGI = 20,
    dtGIF = 21,
};

// The three save commands, by the codes the save dialog is prepared with.
enum class SaveMode : char { Save = 2, SaveAs = 3, SaveCopyAs = 4 };

namespace docfiles {

inline bool IsGrayType(signed char type) { return type == dtFITS || type == dtSBIG; }

// ---- Opening ---------------------------------------------------------------

// The open dialog's filter: "text|patterns|text|patterns...".
QString OpenFilter();
// The same entries as file-dialog filters ("text (*.a *.b)").
QStringList OpenFilterList();
// The type code a file name stands for ("Paste" and "Scan" name the
// clipboard and the scanner); dtUnknown for an extension not listed.
signed char TypeOfName(const std::string& name);
// True for the codes of picture files (read by the picture layer).
bool IsPictureType(signed char type);
// Reads a picture file of one of those codes as 24-bit colour; throws
// Exception when it cannot.
QImage ReadPicture(const std::string& fileName, signed char type);

// ---- Saving ----------------------------------------------------------------

struct SaveFormat {
    const char* text; // the save dialog's list item
    signed char type;
};
// The formats Save As offers a gray document (gray) or a colour picture.
std::span<const SaveFormat> SaveFormats(bool gray);

struct SbigCamera {
    const char* model;
    const char* extension;
};
std::span<const SbigCamera> SbigCameras();

// The extension the dialog proposes for a type (empty: the extension is
// removed, SBIG) and the folder browser's patterns; null for a type without
// an entry.
const char* ProposedExtension(signed char type);
const char* BrowserFilter(signed char type);

// Whether the save routine for gray documents (gray) or colour pictures has a
// writer for the type in this mode.
bool HasWriter(bool gray, SaveMode mode, signed char type);
// Whether File > Save of a window of this type can write its own file back.
bool SavesInPlace(signed char type);

// Everything a save needs besides the document: the command, the chosen
// format and its options, and the header cards that Save As and Save Copy As
// copy from the preferences (keyword, text; empty texts are skipped) plus
// the processing note appended as a COMMENT card.
struct SaveOptions {
    SaveMode mode = SaveMode::Save;
    signed char type = dtNone;
    unsigned char fitsDataType = 4;    // pixel type 0..4 of the FITS writer
    bool gzip = false;                 // FITS written gzip-compressed under ".gz"
    std::string sbigCameraModel;       // empty: the writer's default
    unsigned char pixelFormat = 5;     // 0 black and white .. 5 true colour
    unsigned char jpegQuality = 100;   // 0..100
    unsigned char pngCompression = 0;  // 0 Low, 1 Medium, 2 High
    unsigned char tiffCompression = 0; // 0 none .. 6 JPEG
    bool interlaced = false;
    bool quantize = false;
    bool dither = false;
    std::vector<std::pair<std::string, std::string>> preferenceCards;
    std::string processingNote;
};

// The options File > Save writes a window of this type with: its own format
// (a pasted picture as PNG), FITS as 32-bit float, pictures in full colour
// with the default options. A FITS file whose name ends in ".gz" stays
// compressed.
SaveOptions InPlaceOptions(signed char type, const std::string& fileName);

// The path a save writes for a requested name: the writer's extension where
// it gives one (".fit", ".bmp", ...; ".gz" for compressed FITS), the name as
// it is for SBIG.
std::string TargetFileName(const SaveOptions& options, const std::string& name);

// Write a gray document or a colour picture to the target path (already
// TargetFileName). Return false when the type has nothing to write in this
// mode; throw Exception with the reason when the write fails. No save
// changes the document's pixels: an integer FITS file keeps their values
// through BSCALE and BZERO.
bool SaveGray(CCDFile& file, const std::string& target, const SaveOptions& options, const CCDRender& renderer);
bool SaveColor(const QImage& picture, const std::string& target, const SaveOptions& options);

} // namespace docfiles
