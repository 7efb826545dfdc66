// The document of one image window: for a gray image its pixels, header
// cards, world coordinates, observation time, source file kind and display
// choices; for a colour picture only the header (FILENAME card and the
// changed flag).
#pragma once

#include "CCDData.h"
#include "CCDHeader.h"
#include "ModelTypes.h"

#include "vexu.h"

#include <QString>

#include <memory>
#include <string>

class CCDFile {
public:
    std::uint8_t curve = 0; // transfer curve 0..5 used for display
    CCDFileType fileType = cftUnknown;
    std::uint8_t palette = 0; // display palette 0..22
    std::uint8_t dither = 0;  // 0 rounding, 1 error diffusion
    std::uint8_t invert = 0;  // 1 shows the palette reversed
    std::unique_ptr<CCDData> data;
    std::unique_ptr<CCDHeader> header; // header->modified is the changed flag
    WorldCoordinates wcs;
    ObservationTime obsTime;

    CCDFile();
    virtual ~CCDFile();
    CCDFile(const CCDFile&) = delete;
    CCDFile& operator=(const CCDFile&) = delete;

    // Copies into a new, empty document: file type, coordinates, time, a deep
    // copy of the cards, a clone of the pixels (curves shared), display bytes.
    void Assign(const CCDFile& other);

    // Sets the display bytes from outside values (settings, toolbar), each
    // checked against its range.
    void SetDisplay(int curveKind, int paletteIndex, int ditherMode, bool inverted);

    // New SBIG-style image: 39 cards, zero pixels, header refresh (flag false).
    void InitDefaultHeader(std::string fileName, int width, int height);
    // New FITS-style image: 8 cards, zero pixels, header refresh (flag false).
    void InitMinimalHeader(std::string fileName, int width, int height);

    // Fills obsTime from a date or time text given under its keyword
    // ("SBIGDATE", "SBIGTIME", "DATE", "DATE-OBS", "TIME-OBS"). Never fails.
    void ParseDateTime(QString value, QString keyword);

    // Reads a file by kind: 0 tries FITS then SBIG, 2 and 3 SBIG, 4 FITS;
    // false for every other kind.
    bool Open(std::string fileName, CCDFileType type);

    // After every change of the pixels: histogram, stretch values, NAXIS1,
    // NAXIS2, DATAMIN, DATAMAX, BACKGRND, RANGE, SATLEVEL; then the changed
    // flag := modified.
    void UpdateHeader(bool modified);
    // The same, for an operation that gathered its output's finite range in
    // its own pass: the pixels are read once more, for the histogram only.
    void UpdateHeader(bool modified, const vexm5::FiniteRange& range);

    // The window's document type code for fileType.
    char GetDocumentType() const;

    // Drops the world-coordinate solution and its header cards.
    void ClearWCS();

    // SBIG camera files (CCDSbig.cpp).
    bool ParseSBIGHeader(std::string fileName);
    bool ReadSBIG(std::string fileName);
    bool WriteSBIG(std::string fileName, std::string cameraModel);

    // FITS files (CCDFits.cpp).
    bool ReadFITS(std::string fileName);
    // Writes the pixels and cards as a primary image of pixelType. Integer
    // types keep the image's values (as they are when they fit, else through
    // BSCALE and BZERO) and mark blank pixels with BLANK; the document itself
    // is not changed. The name is FitsOutputName's; ".gz" writes gzip.
    bool WriteFITS(std::string fileName, PixelType pixelType);

    // 16-bit TIFF and Photoshop files (CCDTiff.cpp, CCDPsd.cpp). Return true;
    // a failure throws Exception with its reason and leaves an old file intact.
    bool WriteTIFF(std::string fileName);
    bool WritePSD(std::string fileName);

private:
    void UpdateHeader(bool modified, const vexm5::FiniteRange* range);
};
