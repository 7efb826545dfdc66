// Small value types shared by the gray document, its pixel store, its header
// cards and the units that read, write and render them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// How a header card's value text is meant to be read and written.
enum AttributeType : std::uint8_t {
    atUnknown = 0,
    atInteger = 1,
    atReal = 2,
    atString = 3,
    atBoolean = 4,
    atComment = 5,
};

// The display stretch of a gray document: mode 0 "None" to 5 "Very High" are
// presets, 6 "Manual" takes the caller's percentiles.
struct StretchState {
    std::uint8_t mode = 6;
    float lowValue = 0.0f;      // data value shown as black
    float highValue = 0.0f;     // data value shown as white
    float lowPercent = 0.0f;    // percentile (0..100) lowValue comes from
    float highPercent = 100.0f; // percentile (0..100) highValue comes from
};

constexpr int StretchModeCount = 7; // 0..5 presets, 6 manual
constexpr std::uint8_t StretchManual = 6;

// A control point of the user-defined curve in a 256 x 256 plot whose y grows
// downward (the curve's output is 255 - y).
struct CurvePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Curve kinds, also the index into CCDData::curves.
enum TransferCurveKind : std::uint8_t {
    tcLinear = 0,
    tcLogarithmic = 1,
    tcSquareRoot = 2,
    tcGammaLog = 3,
    tcGamma = 4,
    tcUserDefined = 5,
};

constexpr int TransferCurveCount = 6;
constexpr int PaletteCount = 23;

// One display transfer curve: display byte in, display byte out.
struct TransferCurve_t {
    std::uint8_t kind = 0;
    std::array<std::uint8_t, 256> lut{};
    std::array<CurvePoint, 4> points{{{0, 255}, {63, 192}, {191, 64}, {255, 0}}};
    float gamma = 0.0f;
};

// The world-coordinate solution of a FITS image, in the order CFITSIO's
// image-coordinate reader returns it. Without a solution the numbers are 0 and
// coordtype is 20 blanks (no terminating zero).
struct WorldCoordinates {
    double xrefval = 0.0;
    double yrefval = 0.0;
    double xrefpix = 0.0;
    double yrefpix = 0.0;
    double xinc = 0.0;
    double yinc = 0.0;
    double rot = 0.0;
    char coordtype[20] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

    // The projection type as text: up to the first zero or all 20 characters.
    std::string CoordType() const;
    void SetCoordType(const std::string& text); // cut to 20, padded with blanks
    void Clear();
};

// Observation date and time; fraction holds the digits after the seconds'
// decimal point read as a whole number.
struct ObservationTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t fraction = 0;
};

// The kind of file a gray document's pixels came from. Stored as a signed
// byte: the document type mapping treats values outside 0..14 as unknown.
enum CCDFileType : std::int8_t {
    cftUnknown = 0, // detect: FITS first, then SBIG
    cftST4 = 1,     // SBIG ST-4, never read
    cftSBIG2 = 2,   // SBIG file version 2
    cftSBIG3 = 3,   // SBIG file version 3
    cftFITS = 4,
};

// Display indexes come from settings and the toolbar; out-of-range values fall
// back to the first entry instead of indexing past a table.
constexpr std::uint8_t ValidCurve(int v) {
    return v >= 0 && v < TransferCurveCount ? std::uint8_t(v) : 0;
}
constexpr std::uint8_t ValidPalette(int v) {
    return v >= 0 && v < PaletteCount ? std::uint8_t(v) : 0;
}
constexpr std::uint8_t ValidDither(int v) {
    return v == 1 ? 1 : 0;
}
constexpr std::uint8_t ValidStretchMode(int v) {
    return v >= 0 && v < StretchModeCount ? std::uint8_t(v) : 0;
}
