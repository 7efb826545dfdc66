#include "CCDFile.h"

#include "Exception.h"

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace {

// Reads unsigned decimal fields the way the C library's "%hu" conversion
// does (blanks skipped, an optional sign, digits, the value taken modulo
// 2^16), each field but the last followed by the literal separator at the same
// place in `seps`. Stops at the first field or separator that does not match;
// fields not reached keep their values.
void scanFields(const std::string& s, const char* seps, std::initializer_list<std::uint16_t*> fields) {
    std::size_t i = 0;
    std::size_t f = 0;
    for (std::uint16_t* out : fields) {
        if (f > 0) {
            if (i >= s.size() || s[i] != seps[f - 1]) return;
            ++i;
        }
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            negative = s[i] == '-';
            ++i;
        }
        if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return;
        std::uint64_t v = 0;
        bool overflow = false;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            const std::uint64_t d = static_cast<std::uint64_t>(s[i] - '0');
            if (v > (UINT64_MAX - d) / 10)
                overflow = true;
            else
                v = v * 10 + d;
        }
        if (overflow)
            v = UINT64_MAX;
        else if (negative)
            v = 0 - v;
        *out = static_cast<std::uint16_t>(v);
        ++f;
    }
}

} // namespace

CCDFile::CCDFile() : data(std::make_unique<CCDData>()), header(std::make_unique<CCDHeader>()) {}

CCDFile::~CCDFile() = default;

void CCDFile::Assign(const CCDFile& other) {
    if (&other == this) return;
    fileType = other.fileType;
    wcs = other.wcs;
    obsTime = other.obsTime;
    header->Assign(*other.header);
    data->Assign(*other.data);
    curve = other.curve;
    dither = other.dither;
    palette = other.palette;
    invert = other.invert;
}

void CCDFile::SetDisplay(int curveKind, int paletteIndex, int ditherMode, bool inverted) {
    curve = ValidCurve(curveKind);
    palette = ValidPalette(paletteIndex);
    dither = ValidDither(ditherMode);
    invert = inverted ? 1 : 0;
}

namespace {

// A new image whose pixels cannot be had is reported, never left as a
// document with size cards and no pixels.
void allocateNew(CCDData& data, int width, int height) {
    if (!data.Allocate(width, height, 0.0f, true))
        throw Exception("Not enough memory for an image of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels.");
}

} // namespace

void CCDFile::InitDefaultHeader(std::string fileName, int width, int height) {
    fileType = cftSBIG3;
    CCDHeader& h = *header;
    h.AddString("INSTRUME", "ST-8", "");
    h.AddLogical("COMPRESS", false, "");
    h.AddInteger("NAXIS2", height, "Image height in pixels");
    h.AddInteger("NAXIS1", width, "Image width in pixels");
    h.AddReal("BACKGRND", 0, "");
    h.AddReal("RANGE", 0, "");
    h.AddReal("PEDESTAL", 0, "");
    h.AddReal("SATLEVEL", 0, "");
    h.AddInteger("FILEVER", 3, "");
    h.AddInteger("DATAVER", 1, "");
    h.AddReal("EXPTIME", 0, "Exposure duration in seconds");
    h.AddReal("FOCALLEN", 0, "Focal length of telescope in inches");
    h.AddReal("APERTURE", 0, "Telescope aperture in square-inches");
    h.AddReal("RESPONSE", 0, "");
    h.AddString("NOTE", "", "");
    h.AddInteger("EXPSTATE", 0, "");
    h.AddReal("CCD-TEMP", 0, "Temperature in degrees C at end of exposure");
    h.AddInteger("SNAPSHOT", 0, "");
    h.AddInteger("EACHSNAP", 0, "");
    h.AddString("SBIGHIST", "", "");
    h.AddString("SBIGDATE", "", "");
    h.AddString("SBIGTIME", "", "");
    h.AddString("OBSERVER", "", "");
    h.AddReal("XPIXSZ", 1, "Width in millimeters of the pixels in the image");
    h.AddReal("YPIXSZ", 1, "Height in millimeters of the pixels in the image");
    h.AddReal("E-GAIN", 0, "");
    h.AddString("USER-1", "", "");
    h.AddString("USER-2", "", "");
    h.AddString("USER-3", "", "");
    h.AddString("USER-4", "", "");
    h.AddString("FILTER", "", "");
    h.AddInteger("READMODE", 0, "");
    h.AddInteger("TRAKTIME", 0, "");
    h.AddInteger("BITPIX", 16, "");
    h.AddReal("BSCALE", 1, "");
    h.AddString("BUNIT", "electrons", "");
    h.AddReal("BZERO", 32768, "");
    h.AddInteger("NAXIS", 2, "");
    h.AddString("FILENAME", std::move(fileName), "");
    allocateNew(*data, width, height);
    UpdateHeader(false);
}

void CCDFile::InitMinimalHeader(std::string fileName, int width, int height) {
    CCDHeader& h = *header;
    h.AddLogical("SIMPLE", true, "");
    h.AddInteger("BITPIX", -32, "");
    h.AddInteger("NAXIS", 2, "");
    h.AddInteger("NAXIS1", width, "");
    h.AddInteger("NAXIS2", height, "");
    h.AddString("FILENAME", std::move(fileName), "");
    h.AddReal("BSCALE", 1, "");
    h.AddReal("BZERO", 0, "");
    allocateNew(*data, width, height);
    UpdateHeader(false);
}

void CCDFile::ParseDateTime(QString value, QString keyword) {
    value.remove(QLatin1Char('"'));
    value.remove(QLatin1Char('\''));
    const std::string v = value.toStdString();
    const qsizetype len = value.size();
    auto at = [&](qsizetype pos) { return pos <= len ? value.at(pos - 1) : QChar(); }; // 1-based
    ObservationTime& t = obsTime;

    if (keyword == QLatin1String("SBIGDATE")) {
        scanFields(v, "//", {&t.month, &t.day, &t.year});
        if (t.year < 60) t.year += 2000;
    } else if (keyword == QLatin1String("SBIGTIME")) {
        scanFields(v, "::", {&t.hour, &t.minute, &t.second});
    } else if (keyword == QLatin1String("DATE") || keyword == QLatin1String("DATE-OBS")) {
        if (value.isEmpty()) return;
        if (!value.contains(QLatin1Char('/'))) {
            if (len > 10) {
                if (at(18) == QLatin1Char('.'))
                    scanFields(v, "--T::.",
                               {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &t.fraction});
                else
                    scanFields(v, "--T::", {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second});
            } else if (len == 10 && at(5) == QLatin1Char('-')) {
                scanFields(v, "--", {&t.year, &t.month, &t.day});
            }
        } else if (len == 10) {
            if (at(5) == QLatin1Char('/'))
                scanFields(v, "//", {&t.year, &t.month, &t.day});
            else if (at(6) == QLatin1Char('/'))
                scanFields(v, "//", {&t.month, &t.day, &t.year});
        }
    } else if (keyword == QLatin1String("TIME-OBS")) {
        if (value.isEmpty()) return;
        if (len > 8 && at(9) == QLatin1Char('.'))
            scanFields(v, "::.", {&t.hour, &t.minute, &t.second, &t.fraction});
        if (len > 5 && (at(2) == QLatin1Char(':') || at(3) == QLatin1Char(':')))
            scanFields(v, "::", {&t.hour, &t.minute, &t.second});
    }
    if (t.year >= 61 && t.year <= 99) t.year += 1900;
    if (t.year < 60) t.year += 2000;
}

bool CCDFile::Open(std::string fileName, CCDFileType type) {
    switch (type) {
    case cftUnknown:
        return ReadFITS(fileName) || ReadSBIG(fileName);
    case cftSBIG2:
    case cftSBIG3:
        return ReadSBIG(fileName);
    case cftFITS:
        return ReadFITS(fileName);
    default:
        return false;
    }
}

void CCDFile::UpdateHeader(bool modified) { UpdateHeader(modified, nullptr); }

void CCDFile::UpdateHeader(bool modified, const vexm5::FiniteRange& range) { UpdateHeader(modified, &range); }

void CCDFile::UpdateHeader(bool modified, const vexm5::FiniteRange* range) {
    // A colour document has no pixels; only its flag follows.
    if (data->image) {
        if (range)
            data->ComputeHistogram(*range);
        else
            data->ComputeHistogram();
        data->RecomputeStretch();
        header->SetInteger("NAXIS1", data->Width(), "");
        header->SetInteger("NAXIS2", data->Height(), "");
        // The cards hold the finite range; an image without a finite pixel
        // has none, and a card of 0 would claim one.
        if (data->validCount > 0) {
            header->SetReal("DATAMIN", data->min, "");
            header->SetReal("DATAMAX", data->max, "");
        } else {
            header->Remove("DATAMIN");
            header->Remove("DATAMAX");
        }
        float low = 0.0f, high = 0.0f;
        data->GetPercentileRange(1.0f, 99.5f, &low, &high);
        header->SetReal("BACKGRND", low, "");
        header->SetReal("RANGE", static_cast<double>(high) - static_cast<double>(low), "");
        header->SetReal("SATLEVEL", data->max, "");
    }
    header->modified = modified;
}

char CCDFile::GetDocumentType() const {
    const int t = fileType;
    switch (t) {
    case 1:
    case 2:
    case 3:
        return 7;
    case 4:
        return 4;
    case 5:
        return 5;
    case 6:
        return 6;
    default:
        if (t >= 7 && t <= 14) return static_cast<char>(t + 1);
        return 1;
    }
}

void CCDFile::ClearWCS() {
    wcs.Clear();
    for (const char* key : {"CRVAL1", "CRVAL2", "CRPIX1", "CRPIX2", "CDELT1", "CDELT2", "CTYPE1", "CROTA1",
                            "CROTA2", "CD1_1", "CD2_1", "CD1_2", "CD2_2"})
        header->Remove(key);
}
