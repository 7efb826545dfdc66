// SBIG camera files: a 2048-byte block of "key = value" text lines, then
// unsigned 16-bit pixels, raw or row-compressed.
#include "CCDSbig.h"

#include "AtomicFile.h"
#include "CCDFile.h"
#include "CCDFits.h"
#include "Exception.h"
#include "parallel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include <unistd.h>

namespace {

constexpr char kEndBlock[] = {'E', 'n', 'd', '\n', '\r', 0x1A};
// The reader takes lines in chunks of at most 99 characters with the line
// feed, so a written line of key, " = " and value stays within 98.
constexpr std::size_t kMaxLine = 98;

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A whole decimal number: leading blanks and a sign allowed, nothing after
// the digits, within 32 bits.
bool wholeNumber(const std::string& text, int* out) {
    try {
        *out = TextToInteger(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// Removes what would break the line structure of the header text.
std::string lineSafe(std::string s) {
    std::erase_if(s, [](char c) { return c == '\n' || c == '\r' || c == 0x1A; });
    return s;
}

// "0.0000": at least one digit before the point and `decimals` after it.
std::string fixedText(double v, int decimals) {
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return "0";
    std::string s(buf, res.ptr);
    // A value that rounds to zero is written without a minus sign.
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

std::string roundedText(double v) {
    return std::to_string(_RoundToInt(v));
}

} // namespace

std::vector<std::string> SbigHeaderLines(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != '\r') s.push_back(c);
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        while (j < s.size() && j - i < 99)
            if (s[j++] == '\n') break;
        std::string chunk = s.substr(i, j - i);
        i = j;
        chunk.pop_back();
        const std::size_t p = chunk.find(" =");
        if (p != std::string::npos)
            chunk = chunk.substr(0, p) + "=" + chunk.substr(std::min(p + 3, chunk.size()));
        lines.push_back(std::move(chunk));
    }
    return lines;
}

std::string SbigValue(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (equalNoCase(line.substr(0, eq), key)) return line.substr(eq + 1);
    }
    return std::string();
}

bool DecodeSbigPixels(const std::uint8_t* data, std::size_t size, int width, int height, bool compressed,
                      float* out) {
    if (width < 1 || height < 1) return false;
    const std::size_t w = static_cast<std::size_t>(width);
    if (!compressed) {
        if (size / 2 / w < static_cast<std::size_t>(height)) return false;
        vexm5::parallelRows(height, [&](int b, int e) {
            for (int y = b; y < e; ++y) {
                const std::uint8_t* src = data + static_cast<std::size_t>(y) * w * 2;
                float* dst = out + static_cast<std::size_t>(y) * w;
                for (std::size_t x = 0; x < w; ++x)
                    dst[x] = static_cast<float>(le16(src + 2 * x));
            }
        });
        return true;
    }
    std::size_t pos = 0;
    for (int y = 0; y < height; ++y) {
        if (size - pos < 2) return false;
        const std::size_t length = le16(data + pos);
        pos += 2;
        float* row = out + static_cast<std::size_t>(y) * w;
        if (length >= 2 * w) {
            // Stored raw; bytes past the row's width are skipped with the row.
            if (size - pos < length) return false;
            for (std::size_t x = 0; x < w; ++x)
                row[x] = static_cast<float>(le16(data + pos + 2 * x));
            pos += length;
            continue;
        }
        if (size - pos < 2) return false;
        std::uint16_t previous = le16(data + pos);
        pos += 2;
        std::size_t used = 2;
        std::size_t x = 0;
        row[x++] = previous;
        // At least one code follows the first pixel; the last code may run up
        // to two bytes past the length.
        do {
            if (pos >= size) return false;
            const std::uint8_t code = data[pos];
            if (code == 0x80) {
                if (size - pos < 3) return false;
                previous = le16(data + pos + 1);
                pos += 3;
                used += 3;
            } else {
                previous = static_cast<std::uint16_t>(previous + static_cast<std::int8_t>(code));
                pos += 1;
                used += 1;
            }
            if (x >= w) return false;
            row[x++] = previous;
        } while (used < length);
    }
    return true;
}

bool CCDFile::ParseSBIGHeader(std::string fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::array<char, SbigHeaderSize> block{};
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return false;
    // The text runs to its end mark, or to the end of the header block when
    // there is none; the pixel data are never read as header lines.
    const char* endMark = static_cast<const char*>(std::memchr(block.data(), 0x1A, n));
    const std::size_t textLength = endMark ? static_cast<std::size_t>(endMark - block.data()) : n;
    const std::vector<std::string> lines = SbigHeaderLines(std::string(block.data(), textLength));

    if (lines.empty() || lines.front().find("Image") == std::string::npos) return false;
    const std::string& first = lines.front();
    const std::size_t start = first.find_first_not_of(' ');
    const std::string model =
        start == std::string::npos ? std::string() : first.substr(start, first.find(' ', start) - start);

    CCDHeader& h = *header;
    h.AddString("INSTRUME", model, "");
    h.AddLogical("COMPRESS", first.find("Compressed") != std::string::npos, "");

    auto value = [&](const char* key) { return SbigValue(lines, key); };
    auto add = [&](const char* keyword, const std::string& text, AttributeType type, const char* comment) {
        Attribute_t card;
        card.keyword = keyword;
        card.value = text;
        card.comment = comment;
        card.type = type;
        h.Add(card);
    };

    add("NAXIS2", value("Height"), atInteger, "Image height in pixels");
    add("NAXIS1", value("Width"), atInteger, "Image width in pixels");
    add("BACKGRND", value("Background"), atReal, "");
    add("RANGE", value("Range"), atReal, "");
    add("PEDESTAL", value("Pedestal"), atReal, "");
    add("SATLEVEL", value("Sat_level"), atReal, "");
    add("FILEVER", value("File_version"), atInteger, "");
    add("DATAVER", value("Data_version"), atInteger, "");
    int hundredths = 0;
    if (!wholeNumber(value("Exposure"), &hundredths)) return false;
    h.AddReal("EXPTIME", hundredths * 0.01, "Exposure duration in seconds");
    add("FOCALLEN", value("Focal_length"), atReal, "Focal length of telescope in inches");

    fileType = h.GetInteger("FILEVER", 3) == 2 ? cftSBIG2 : cftSBIG3;

    std::string aperture = value("Aperture");
    if (aperture.empty()) aperture = value("Aperature");
    add("APERTURE", aperture, atReal, "Telescope aperture in square-inches");
    std::string response = value("Response_factor");
    if (response.empty()) response = value("Response");
    add("RESPONSE", response, atReal, "");
    add("NOTE", value("Note"), atString, "");
    add("EXPSTATE", value("Exposure_state"), atInteger, "");
    add("CCD-TEMP", value("Temperature"), atReal, "Temperature in degrees C at end of exposure");
    add("SNAPSHOT", value("Number_exposures"), atInteger, "");
    if (!wholeNumber(value("Each_exposure"), &hundredths)) return false;
    h.AddReal("EACHSNAP", hundredths * 0.01, "seconds");
    add("SBIGHIST", value("History"), atString, "");
    add("SBIGDATE", value("Date"), atString, "");
    add("SBIGTIME", value("Time"), atString, "");

    ParseDateTime(QString::fromLatin1(value("Date").c_str()), QStringLiteral("SBIGDATE"));
    ParseDateTime(QString::fromLatin1(value("Time").c_str()), QStringLiteral("SBIGTIME"));
    char date[64];
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<std::int16_t>(obsTime.year),
                  static_cast<std::int16_t>(obsTime.month), static_cast<std::int16_t>(obsTime.day),
                  static_cast<std::int16_t>(obsTime.hour), static_cast<std::int16_t>(obsTime.minute),
                  static_cast<std::int16_t>(obsTime.second));
    h.AddString("DATE-OBS", date, "");
    add("OBSERVER", value("Observer"), atString, "");

    if (h.GetInteger("FILEVER", 3) == 3) {
        add("XPIXSZ", value("X_pixel_size"), atReal, "Width in millimeters of the pixels in the image");
        add("YPIXSZ", value("Y_pixel_size"), atReal, "Height in millimeters of the pixels in the image");
        add("E-GAIN", value("E_gain"), atReal, "");
        add("USER-1", value("User_1"), atString, "");
        add("USER-2", value("User_2"), atString, "");
        add("USER-3", value("User_3"), atString, "");
        add("USER-4", value("User_4"), atString, "");
        add("FILTER", value("Filter"), atString, "");
        add("READMODE", value("Readout_mode"), atInteger, "");
        const std::string track = value("Track_time");
        // Unlike the exposures, a bad track time is an error of its own.
        h.AddReal("TRAKTIME", track.empty() ? 0.0 : TextToInteger(track) * 0.01, "seconds");
    }

    h.AddInteger("BITPIX", 16, "");
    h.AddReal("BSCALE", 1.0, "");
    h.AddString("BUNIT", "electrons", "");
    h.AddReal("BZERO", 32768.0, "");
    h.AddInteger("NAXIS", 2, "");
    h.AddString("FILENAME", FileNamePart(fileName), "");
    return true;
}

bool CCDFile::ReadSBIG(std::string fileName) {
    if (!ParseSBIGHeader(fileName)) return false;
    const int width = header->GetInteger("NAXIS1", 0);
    const int height = header->GetInteger("NAXIS2", 0);
    const bool compressed = header->GetLogical("COMPRESS", false);
    // Sizes out of range raise the store's own exception.
    if (width < 1 || height < 1 || width > MaxImageSide || height > MaxImageSide)
        data->Allocate(width, height, 0.0f, false);

    // From here on the file is an SBIG file by its header; what goes wrong
    // with its pixels is reported with the reason.
    auto damaged = [&](const std::string& why) {
        return Exception("Cannot read the SBIG file \"" + fileName + "\": " + why);
    };
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) throw damaged(std::strerror(errno));
    const std::streamoff fileSize = in.tellg();
    const std::size_t available =
        fileSize > static_cast<std::streamoff>(SbigHeaderSize) ? static_cast<std::size_t>(fileSize) - SbigHeaderSize : 0;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    // A file too short for its sizes is refused before the image is made: raw
    // data need 2 bytes a pixel, every compressed row its length word and at
    // least a first pixel and one code (or a raw row).
    if (available < (compressed ? h * std::min<std::size_t>(5, 2 + 2 * w) : 2 * w * h))
        throw damaged("the file ends before the pixels of its " + std::to_string(width) + " x " +
                      std::to_string(height) + " image");
    // Never more than the pixel data can use: a compressed row is at most its
    // length word, 65535 bytes and a code running two bytes past them.
    const std::size_t size = std::min(available, compressed ? h * (2 + 65535 + 2) : 2 * w * h);
    // Compressed rows may leave pixels out; those stay 0.
    if (!data->Allocate(width, height, 0.0f, compressed))
        throw damaged("not enough memory for its " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels");

    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    in.seekg(static_cast<std::streamoff>(SbigHeaderSize));
    in.read(reinterpret_cast<char*>(bytes.get()), static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(in.gcount()) != size) throw damaged("the pixel data cannot be read");
    if (!DecodeSbigPixels(bytes.get(), size, width, height, compressed, data->Pixels())) {
        data->image.reset();
        throw damaged(compressed ? "its compressed rows do not fit the image" : "the file ends inside its pixels");
    }
    bytes.reset();

    UpdateHeader(false);
    return true;
}

bool CCDFile::WriteSBIG(std::string fileName, std::string cameraModel) {
    if (!data->image)
        throw Exception("Cannot write the SBIG file \"" + fileName + "\": the document holds no gray image");
    const CCDHeader& h = *header;

    struct Line {
        std::string value;
        bool freeText; // may be shortened to fit the header
    };
    auto text = [&](const char* keyword, const char* def) {
        return Line{lineSafe(h.GetString(keyword, def)), true};
    };
    // A numeric card whose text is no number (an SBIG file without
    // "Temperature" leaves CCD-TEMP empty) is written as the text it holds,
    // so one such card does not stop the save.
    auto numeric = [&](const char* keyword, double def, auto format) {
        try {
            return Line{format(h.GetReal(keyword, def)), false};
        } catch (const EConvertError&) {
            return Line{lineSafe(h.GetString(keyword, "")), true};
        }
    };
    auto fixed = [&](const char* keyword, int decimals) {
        return numeric(keyword, 0.0, [decimals](double v) { return fixedText(v, decimals); });
    };
    auto rounded = [&](const char* keyword, double def) { return numeric(keyword, def, roundedText); };
    auto hundredths = [&](const char* keyword) {
        return numeric(keyword, 0.0, [](double v) { return std::to_string(_RoundToInt(v * 100.0)); });
    };
    auto number = [](int v) { return Line{std::to_string(v), false}; };

    std::string model = lineSafe(cameraModel.empty() ? h.GetString("INSTRUME", "ST-8") : cameraModel);

    // The rows of the key table in the order the lines are written; values
    // are fetched first, so a bad card fails before any file is touched.
    std::vector<std::pair<const char*, Line>> rows;
    rows.emplace_back("File_version", number(3));
    rows.emplace_back("Data_version", number(1));
    rows.emplace_back("Exposure", hundredths("EXPTIME"));
    rows.emplace_back("Focal_length", fixed("FOCALLEN", 4));
    rows.emplace_back("Aperture", fixed("APERTURE", 4));
    rows.emplace_back("Response_factor", fixed("RESPONSE", 4));
    rows.emplace_back("Note", text("NOTE", "-"));
    rows.emplace_back("Background", rounded("BACKGRND", 0.0));
    rows.emplace_back("Range", rounded("RANGE", 65535.0));
    // The size lines describe the pixels that follow, whatever the cards say.
    rows.emplace_back("Height", number(data->Height()));
    rows.emplace_back("Width", number(data->Width()));
    rows.emplace_back("Date", text("SBIGDATE", "-"));
    rows.emplace_back("Time", text("SBIGTIME", "-"));
    rows.emplace_back("Exposure_state", text("EXPSTATE", "0"));
    rows.emplace_back("Temperature", fixed("CCD-TEMP", 4));
    rows.emplace_back("Number_exposures", text("SNAPSHOT", "1"));
    rows.emplace_back("Each_exposure", hundredths("EACHSNAP"));
    rows.emplace_back("History", text("SBIGHIST", "-"));
    rows.emplace_back("Observer", text("OBSERVER", "-"));
    rows.emplace_back("X_pixel_size", fixed("XPIXSZ", 4));
    rows.emplace_back("Y_pixel_size", fixed("YPIXSZ", 4));
    rows.emplace_back("Pedestal", rounded("PEDESTAL", 0.0));
    rows.emplace_back("E_gain", fixed("E-GAIN", 2));
    rows.emplace_back("User_1", text("USER-1", "-"));
    rows.emplace_back("User_2", text("USER-2", "-"));
    rows.emplace_back("User_3", text("USER-3", "-"));
    rows.emplace_back("User_4", text("USER-4", "-"));
    rows.emplace_back("Filter", text("FILTER", "-"));
    rows.emplace_back("Readout_mode", text("READMODE", "0"));
    rows.emplace_back("Track_time", hundredths("TRAKTIME"));
    rows.emplace_back("Sat_level", rounded("SAT_LEVEL", 65535.0));

    // Each line within what the reader takes whole.
    const std::string suffix = " Image";
    if (model.size() + suffix.size() > kMaxLine) model.resize(kMaxLine - suffix.size());
    for (auto& [key, line] : rows) {
        const std::size_t room = kMaxLine - std::strlen(key) - 3;
        if (line.value.size() <= room) continue;
        if (!line.freeText)
            throw Exception("Cannot write the SBIG file \"" + fileName + "\": the value of " + key +
                            " is too long for the header");
        line.value.resize(room);
    }
    // All lines and the end block within the 2048-byte header: the longest
    // free texts give way first.
    auto total = [&] {
        std::size_t n = model.size() + suffix.size() + 2 + sizeof kEndBlock;
        for (const auto& [key, line] : rows)
            n += std::strlen(key) + 3 + line.value.size() + 2;
        return n;
    };
    for (std::size_t n = total(); n > SbigHeaderSize; --n) {
        std::string* longest = &model;
        for (auto& [key, line] : rows)
            if (line.freeText && line.value.size() > longest->size()) longest = &line.value;
        if (longest->empty())
            throw Exception("Cannot write the SBIG file \"" + fileName + "\": the header is too long");
        longest->pop_back();
    }

    const std::size_t width = static_cast<std::size_t>(data->Width());
    const std::size_t height = static_cast<std::size_t>(data->Height());
    std::vector<std::uint8_t> file(SbigHeaderSize + 2 * width * height, 0);
    std::size_t pos = 0;
    auto put = [&](const std::string& s) {
        std::memcpy(file.data() + pos, s.data(), s.size());
        pos += s.size();
    };
    put(model + suffix + "\n\r");
    for (const auto& [key, line] : rows)
        put(std::string(key) + " = " + line.value + "\n\r");
    put(std::string(kEndBlock, sizeof kEndBlock));

    const CCDData& store = *data;
    std::uint8_t* pixels = file.data() + SbigHeaderSize;
    vexm5::parallelRows(static_cast<int>(height), [&](int b, int e) {
        for (std::size_t i = static_cast<std::size_t>(b) * width; i < static_cast<std::size_t>(e) * width;
             ++i) {
            const int v =
                std::clamp(_RoundToInt(store.GetScaledAt(PixelTypeUInt16, static_cast<int>(i))), 0, 65535);
            pixels[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
            pixels[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    });

    // Written next to the target and renamed over it when complete, so a
    // failed save leaves the old file as it was.
    AtomicFile out(fileName);
    out.Write(file.data(), file.size());
    out.Commit();
    return true;
}
