// The display renderer: turns the float pixels of a gray document into 24-bit
// pictures (QImage Format_BGR888: bytes blue, green, red, rows padded to 4
// bytes, row 0 on top) through the stretch, the transfer curve, optional
// error diffusion, inversion and one of 23 false-colour palettes.
#pragma once

#include "ModelTypes.h"

#include <QImage>

#include <array>
#include <cstdint>

class CCDFile;

// One palette entry, in the byte order of the pictures.
struct PaletteEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    bool operator==(const PaletteEntry&) const = default;
};

using Palette = std::array<PaletteEntry, 256>;

class CCDRender {
public:
    // The palette names in index order, as the palette lists show them.
    static const std::array<const char*, PaletteCount> PaletteNames;

    // Builds the 23 palettes; they never change afterwards.
    CCDRender();
    virtual ~CCDRender();

    // A palette by index; an index past the last palette gives the last one.
    const Palette& GetPalette(int index) const;

    // Re-creates *picture as a Format_BGR888 image of the document's size and
    // fills it with the rendered document, taking pixels in linear order from
    // index 0. Rows from firstRow and columns from firstColumn are written,
    // each row from its first byte (the window always passes 0, 0); bytes not
    // written are black. The stretch values and curve are the pixel store's.
    // A document without pixels gives a null picture. Throws Exception when
    // the picture's memory cannot be had.
    void Render(const CCDFile* file, int firstColumn, int firstRow, QImage* picture) const;

    // Colour reduction for the palette pixel formats (0..4): the picture layer
    // supplies it; it gets the true-colour render and the format code.
    using PaletteReducer = QImage (*)(const QImage& trueColor, std::uint8_t pixelFormat);

    // A new picture of the rendered document in a pixel format: 5 (true
    // colour) gives Format_BGR888; other formats are the true-colour render
    // passed through `reduce`, which they require (Exception without it).
    QImage RenderToDIB(const CCDFile* file, std::uint8_t pixelFormat, PaletteReducer reduce = nullptr) const;

    // The rectangle of columns x0..x1-1 and rows y0..y1-1 drawn with the given
    // stretch record's lowValue and highValue and a caller's 256-byte curve
    // (null: the identity), the document's dither, inversion and palette;
    // positions outside the image draw as a pixel of 0.0 would. An empty
    // rectangle gives a null picture.
    QImage RenderRegion(const CCDFile* file, int x0, int y0, int x1, int y1, StretchState stretch,
                        const std::uint8_t* curveTable) const;

private:
    std::array<Palette, PaletteCount> palettes;
};
