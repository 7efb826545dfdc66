// FITS primary images through CFITSIO: reading into a document and writing a
// document's pixels and cards back with a chosen pixel type.
#include "CCDFits.h"
#include "FitsConvert.h"
#include "FilePath.h"
#include "FitsPrimary.h"

#include "AtomicFile.h"
#include "CCDExport.h"
#include "CCDFile.h"
#include "Exception.h"
#include "parallel.h"

#include <fitsio.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kNotTwoDimensional =
    "The FITS primary data array must contain two dimensions (NAXIS=2).";
constexpr const char* kSizeLimit = "Image width or height exceeds program limits.";

// The two comment lines CFITSIO puts into every primary header it creates;
// copies of them read from a file are not written a second time.
constexpr std::array<const char*, 2> kCfitsioComments = {
    "  FITS (Flexible Image Transport System) format is defined in 'Astronomy",
    "  and Astrophysics', volume 376, page 359; bibcode: 2001A&A...376..359H"};

std::string cfitsioReason(int status) {
    // CFITSIO's own text for a failed read or write does not say why; the
    // system's reason is still in errno then.
    const int systemError = errno;
    const bool io = status == READ_ERROR || status == WRITE_ERROR || status == FILE_NOT_CREATED ||
                    status == FILE_NOT_OPENED;
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    fits_clear_errmsg();
    std::string reason = std::string(text) + " (CFITSIO status " + std::to_string(status) + ")";
    if (io && systemError != 0) reason += ": " + std::string(std::strerror(systemError));
    return reason;
}

[[noreturn]] void readError(const std::string& file, const std::string& reason) {
    throw Exception("Cannot read the FITS file \"" + file + "\": " + reason);
}

[[noreturn]] void writeError(const std::string& file, const std::string& reason) {
    throw Exception("Cannot write the FITS file \"" + file + "\": " + reason);
}

// Closes the handle on every path out, exceptions included.
class FitsHandle {
public:
    FitsHandle() = default;
    FitsHandle(const FitsHandle&) = delete;
    FitsHandle& operator=(const FitsHandle&) = delete;
    ~FitsHandle() {
        if (file) {
            int status = 0;
            fits_close_file(file, &status);
            fits_clear_errmsg();
        }
    }
    int close() {
        int status = 0;
        if (file) fits_close_file(file, &status);
        file = nullptr;
        return status;
    }
    fitsfile* file = nullptr;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string trimmedRight(const std::string& s) {
    std::size_t e = s.size();
    while (e > 0 && isSpace(s[e - 1]))
        --e;
    return s.substr(0, e);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A FITS integer or floating-point constant, as the standard writes them.
bool isFitsNumber(const std::string& t) {
    std::size_t i = 0, n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && isDigit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && isDigit(t[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < n && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < n && isDigit(t[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    return i == n;
}

// "(re, im)" with two FITS numbers.
bool isFitsComplex(const std::string& t) {
    if (t.size() < 5 || t.front() != '(' || t.back() != ')') return false;
    const std::size_t comma = t.find(',');
    if (comma == std::string::npos) return false;
    return isFitsNumber(trimmed(t.substr(1, comma - 1))) &&
           isFitsNumber(trimmed(t.substr(comma + 1, t.size() - comma - 2)));
}

// The C library's decimal long conversion: blanks, a sign, digits up to the
// first other character; no digits give 0. Saturates instead of overflowing.
long long toLongLong(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() &&
           (isSpace(text[i]) || text[i] == '\n' || text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned long long v = 0;
    constexpr unsigned long long limit =
        static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        v = v * 10 + static_cast<unsigned long long>(text[i] - '0');
        if (v > limit) v = limit;
    }
    if (negative) return v >= limit ? std::numeric_limits<long long>::min() : -static_cast<long long>(v);
    return v >= limit ? std::numeric_limits<long long>::max() : static_cast<long long>(v);
}

} // namespace

int TextToInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    const std::size_t first = i;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > 2147483648LL) break;
    }
    const long long signedValue = negative ? -v : v;
    if (i == first || i != text.size() || signedValue > std::numeric_limits<int>::max() ||
        signedValue < std::numeric_limits<int>::min())
        throw EConvertError("'" + text + "' is not a valid integer value");
    return static_cast<int>(signedValue);
}

namespace {

// "NAXIS3", "TFORM12": the prefix followed by digits only.
bool isIndexed(const std::string& keyword, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (keyword.size() <= n || keyword.compare(0, n, prefix) != 0) return false;
    return std::all_of(keyword.begin() + static_cast<std::ptrdiff_t>(n), keyword.end(), isDigit);
}

// Keywords the writer never copies: what CFITSIO writes for the new image,
// the program's own flags, checksums that no longer match, and structure
// keywords that have no meaning in a two-axis primary image.
bool skippedOnWrite(const std::string& k) {
    static const char* const fixed[] = {"SIMPLE",   "BITPIX",   "NAXIS",   "NAXIS1",   "NAXIS2",
                                        "PCOUNT",   "GCOUNT",   "EXTEND",  "BSCALE",   "BZERO",
                                        "COMPRESS", "CHECKSUM", "DATASUM", "XTENSION", "END",
                                        "GROUPS",   "TFIELDS",  "THEAP",   "ZIMAGE"};
    for (const char* f : fixed)
        if (k == f) return true;
    for (const char* p : {"NAXIS", "PTYPE", "PSCAL", "PZERO", "TFORM", "TTYPE", "TBCOL", "TDIM", "TUNIT",
                          "TNULL", "TSCAL", "TZERO", "TDISP"})
        if (isIndexed(k, p)) return true;
    return false;
}

// The text the SBIG reader gives DATE-OBS when its file has no date
// ("2000-00-00T00:00:00"): month or day zero. It carries nothing and would make
// the file invalid, so it is the one date text the writer leaves out; every
// other date card goes out as it was read.
bool isNoDate(const std::string& keyword, const std::string& value) {
    if (keyword != "DATE" && keyword.rfind("DATE-", 0) != 0) return false;
    const std::string v = trimmed(value);
    if (v.size() != 19) return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char want = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
        if (want == '0' ? !isDigit(v[i]) : v[i] != want) return false;
    }
    return v.compare(5, 2, "00") == 0 || v.compare(8, 2, "00") == 0;
}

bool realValue(const std::string& text, double* out) {
    try {
        *out = CCDHeader::ToReal(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

bool integerValue(const std::string& text, int* out) {
    try {
        *out = TextToInteger(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

bool isCfitsioComment(const std::string& text) {
    const std::string t = trimmedRight(text);
    for (const char* line : kCfitsioComments)
        if (t == trimmedRight(line) || t == CCDHeader::CleanValue(line)) return true;
    return false;
}

// Writes a card whose value text is already in FITS form (number, logical).
int writeRawCard(fitsfile* f, const std::string& keyword, const std::string& value,
                 const std::string& comment, int* status) {
    char card[FLEN_CARD] = {};
    std::vector<char> val(value.begin(), value.end());
    val.push_back('\0');
    if (ffmkky(keyword.c_str(), val.data(), comment.c_str(), card, status)) return *status;
    return ffprec(f, card, status);
}

int writeStringCard(fitsfile* f, const std::string& keyword, const std::string& value,
                    const std::string& comment, int* status) {
    // Longer texts than one card holds continue over CONTINUE cards. The
    // convention is for standard keywords of up to eight characters: CFITSIO
    // overruns its card buffer for a longer (HIERARCH) one, which therefore
    // gets the one card ffpkys makes, its text cut to fit.
    if (value.size() > 68 && keyword.size() <= 8)
        return ffpkls(f, keyword.c_str(), value.c_str(), comment.c_str(), status);
    return ffpkys(f, keyword.c_str(), value.c_str(), comment.c_str(), status);
}

// A card copied from a file: its text decides how it goes back, so numbers,
// logicals and undefined values stay what they were instead of turning into
// quoted strings.
int writeCopiedCard(fitsfile* f, const Attribute_t& card, int* status) {
    const std::string t = trimmed(card.value);
    if (card.keyword == "HISTORY" && t.empty()) {
        // CFITSIO writes nothing for an empty history text; the card stays.
        if (trimmedRight(card.comment).empty()) return ffprec(f, "HISTORY", status);
        return ffphis(f, card.comment.c_str(), status);
    }
    if (card.value.empty()) return ffpkyu(f, card.keyword.c_str(), card.comment.c_str(), status);
    if (t == "T" || t == "F" || isFitsNumber(t) || isFitsComplex(t))
        return writeRawCard(f, card.keyword, t, card.comment, status);
    return writeStringCard(f, card.keyword, card.value, card.comment, status);
}

struct OutputType {
    int bitpix;   // BITPIX of the stored integers (8, 16 or 32)
    int datatype; // CFITSIO type of the chunks we hand over
    long long storedLo, storedHi; // range of the stored integers
    long long zero;               // the type's own BZERO (32768 for unsigned 16-bit)
};

OutputType outputType(PixelType type) {
    switch (type) {
    case PixelTypeUInt8:
        return {BYTE_IMG, TBYTE, 0, 255, 0};
    case PixelTypeInt16:
        return {SHORT_IMG, TSHORT, -32768, 32767, 0};
    case PixelTypeUInt16:
        return {SHORT_IMG, TSHORT, -32768, 32767, 32768};
    case PixelTypeInt32:
        return {LONG_IMG, TINT, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                0};
    default:
        return {FLOAT_IMG, TFLOAT, 0, 0, 0};
    }
}

// How an integer save stores the image's values: physical = bzero + bscale *
// stored, the way every FITS reader applies the two cards. Integer data that
// fit the type go out as they are (bscale 1, the type's own bzero); other
// data are spread over the stored range, so a reader gets them back within
// half a step. Blank pixels take a stored value that no data pixel uses.
struct IntegerPlan {
    double bscale = 1.0;
    double bzero = 0.0;
    std::string bscaleText = "1";
    std::string bzeroText = "0";
    bool hasBlank = false;
    long long blank = 0;              // stored value of a blank pixel
    long long dataLo = 0, dataHi = 0; // stored range the data pixels take
};

// The shortest text that reads back as exactly `v`, so that the stored
// integers are computed with the very numbers a reader takes from the card.
std::string exactText(double v) {
    char text[32];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*G", digits, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    std::string t = text;
    // A FITS real needs no dot, but an integer-looking BSCALE reads more
    // plainly with one.
    if (t.find_first_of(".E") == std::string::npos) t += ".0";
    return t;
}

IntegerPlan planIntegers(const OutputType& ot, const float* px, long long count) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    bool integral = true, blanks = false;
    for (long long i = 0; i < count; ++i) {
        const float v = px[i];
        if (std::isnan(v)) {
            blanks = true;
            continue;
        }
        // An infinity is written as the end of the stored range; letting it
        // set the scale would flatten every finite value.
        if (std::isinf(v)) continue;
        const double d = v;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
        if (integral && d != std::nearbyint(d)) integral = false;
    }
    IntegerPlan plan;
    plan.hasBlank = blanks;
    if (lo > hi) { // every pixel blank
        plan.bzero = static_cast<double>(ot.zero);
        plan.bzeroText = std::to_string(ot.zero);
        plan.blank = ot.storedLo == 0 ? ot.storedHi : ot.storedLo;
        plan.dataLo = plan.dataHi = ot.storedLo == 0 ? 0 : ot.storedHi;
        return plan;
    }
    const double physLo = static_cast<double>(ot.storedLo + ot.zero);
    const double physHi = static_cast<double>(ot.storedHi + ot.zero);
    if (integral && lo >= physLo && hi <= physHi) {
        const long long sLo = static_cast<long long>(lo) - ot.zero;
        const long long sHi = static_cast<long long>(hi) - ot.zero;
        // BLANK is never 0: astropy takes a BLANK of 0 as no BLANK at all.
        const bool below = sLo > ot.storedLo && ot.storedLo != 0;
        const bool above = sHi < ot.storedHi;
        if (!blanks || below || above) {
            plan.bzero = static_cast<double>(ot.zero);
            plan.bzeroText = std::to_string(ot.zero);
            plan.dataLo = sLo;
            plan.dataHi = sHi;
            plan.blank = below ? ot.storedLo : ot.storedHi;
            return plan;
        }
    }
    // Scaled: the data take the stored range, less one end of it when the
    // blank pixels need a value (the top for unsigned bytes, whose lowest
    // value is 0).
    const bool blankAtTop = ot.storedLo == 0;
    const long long sLo = blanks && !blankAtTop ? ot.storedLo + 1 : ot.storedLo;
    const long long sHi = blanks && blankAtTop ? ot.storedHi - 1 : ot.storedHi;
    plan.blank = blankAtTop ? ot.storedHi : ot.storedLo;
    plan.dataLo = sLo;
    plan.dataHi = sHi;
    if (!(hi > lo)) {
        // One value throughout: stored as 0 with the value itself as BZERO,
        // which readers that scale in single precision get back exactly.
        plan.bzeroText = exactText(lo);
        plan.bzero = std::strtod(plan.bzeroText.c_str(), nullptr);
        plan.dataLo = plan.dataHi = 0;
        return plan;
    }
    double scale = (hi - lo) / static_cast<double>(sHi - sLo);
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
    plan.bscaleText = exactText(scale);
    plan.bscale = std::strtod(plan.bscaleText.c_str(), nullptr);
    plan.bzeroText = exactText(lo - plan.bscale * static_cast<double>(sLo));
    plan.bzero = std::strtod(plan.bzeroText.c_str(), nullptr);
    return plan;
}

// Writes integer pixels chunk by chunk as the stored integers of `plan`;
// blank pixels get its BLANK value.
template <typename T>
int writeIntegerPixels(fitsfile* f, const OutputType& ot, const IntegerPlan& plan, const float* px,
                       long long count, int* status) {
    constexpr long long chunk = 1 << 16;
    std::vector<T> buf(static_cast<std::size_t>(std::min(count, chunk)));
    const double sLo = static_cast<double>(plan.dataLo), sHi = static_cast<double>(plan.dataHi);
    for (long long first = 0; first < count; first += chunk) {
        const long long n = std::min(chunk, count - first);
        for (long long i = 0; i < n; ++i) {
            const float v = px[first + i];
            T& out = buf[static_cast<std::size_t>(i)];
            if (std::isnan(v)) {
                out = static_cast<T>(plan.blank);
                continue;
            }
            const double stored = std::nearbyint((static_cast<double>(v) - plan.bzero) / plan.bscale);
            out = static_cast<T>(std::clamp(stored, sLo, sHi));
        }
        if (ffppr(f, ot.datatype, first + 1, n, buf.data(), status)) return *status;
    }
    return *status;
}

// The value text of a key, or false when the header has none.
bool keyText(fitsfile* f, const char* keyword, std::string* text) {
    char value[FLEN_VALUE] = {};
    int status = 0;
    const bool found = fits_read_keyword(f, keyword, value, nullptr, &status) == 0;
    fits_clear_errmsg();
    if (found) *text = trimmed(value);
    return found;
}

// A FITS integer constant that fits in 64 bits.
bool integerKey(fitsfile* f, const char* keyword, long long* out) {
    std::string t;
    if (!keyText(f, keyword, &t)) return false;
    std::size_t b = t.empty() || t[0] != '+' ? 0 : 1;
    long long v = 0;
    const auto res = std::from_chars(t.data() + b, t.data() + t.size(), v);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size() || b == t.size()) return false;
    *out = v;
    return true;
}

// A quoted FITS string as CFITSIO's ffc2s gives it: the quotes gone, a
// doubled quote made one, trailing blanks dropped.
std::string unquoted(const std::string& value) {
    std::string out;
    std::size_t i = 1;
    for (; i < value.size(); ++i) {
        if (value[i] == '\'') {
            if (i + 1 < value.size() && value[i + 1] == '\'') {
                out += '\'';
                ++i;
                continue;
            }
            break;
        }
        out += value[i];
    }
    return trimmedRight(out);
}

// The whole text of the long string that starts with `first` (its quoted
// value) at card *k, joined over the CONTINUE cards that follow it as CFITSIO
// joins them; *k is left on the last card taken.
std::string longString(fitsfile* f, const std::string& first, int* k, int ncards) {
    std::string text = unquoted(first);
    while (!text.empty() && text.back() == '&' && *k < ncards) {
        char card[FLEN_CARD] = {};
        int status = 0;
        if (fits_read_record(f, *k + 1, card, &status) || std::strncmp(card, "CONTINUE  ", 10) != 0) break;
        // The value of a CONTINUE card is parsed as that of a value card.
        std::memcpy(card, "D2345678= ", 10);
        char value[FLEN_VALUE] = {}, comment[FLEN_COMMENT] = {};
        const bool parsed = fits_parse_value(card, value, comment, &status) == 0 && value[0] == '\'';
        const std::string part = parsed ? unquoted(value) : std::string();
        if (part.empty()) break;
        text.pop_back();
        text += part;
        ++*k;
    }
    fits_clear_errmsg();
    return text;
}

FitsSniff sniffFile(const std::string& fileName, bool* plain, bool* gzipped = nullptr) {
    if (plain) *plain = false;
    if (gzipped) *gzipped = false;
    gzFile gz = gzopen(fileName.c_str(), "rb");
    if (!gz) return FitsSniff::Unreadable;
    unsigned char head[10] = {};
    const int n = gzread(gz, head, sizeof head);
    const bool direct = gzdirect(gz) == 1;
    gzclose(gz);
    if (n < 0) return FitsSniff::Unreadable;
    if (n >= 9 && std::memcmp(head, "SIMPLE  =", 9) == 0) {
        if (plain) *plain = direct;
        if (gzipped) *gzipped = !direct;
        return FitsSniff::Fits;
    }
    // zlib passes other compressions through unread; leave those to CFITSIO.
    if (n >= 2 && head[0] == 0x1F && (head[1] == 0x9D || head[1] == 0xA0 || head[1] == 0x1E))
        return FitsSniff::Fits;
    if (n >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) return FitsSniff::Fits;
    return FitsSniff::NotFits;
}

// Pixel data of an uncompressed file read straight from the disk, in
// parallel row bands, and converted as CFITSIO converts them to floats:
// value * BSCALE + BZERO in double precision, then single precision;
// BLANK values of integer data become NaN.
struct RawLayout {
    int bitpix;
    double bscale, bzero;
    bool hasBlank;
    long long blank;
};

template <typename Raw> Raw fromBigEndian(const std::uint8_t* p) {
    if constexpr (sizeof(Raw) == 1) {
        return static_cast<Raw>(p[0]);
    } else if constexpr (sizeof(Raw) == 2) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        v = __builtin_bswap16(v);
        Raw r;
        std::memcpy(&r, &v, 2);
        return r;
    } else if constexpr (sizeof(Raw) == 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        v = __builtin_bswap32(v);
        Raw r;
        std::memcpy(&r, &v, 4);
        return r;
    } else {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        v = __builtin_bswap64(v);
        Raw r;
        std::memcpy(&r, &v, 8);
        return r;
    }
}

// Narrows as the IEEE conversion does (CFITSIO's own): a value beyond the
// float range becomes an infinity, NaN stays NaN.
float narrowed(double v) {
    // Halfway between FLT_MAX and 2^128: from there on the conversion rounds
    // to infinity.
    constexpr double overflow = 0x1.ffffffp+127;
    if (!(std::fabs(v) >= overflow)) return static_cast<float>(v);
    constexpr float inf = std::numeric_limits<float>::infinity();
    return std::signbit(v) ? -inf : inf;
}

template <typename Raw>
void convertBlock(const std::uint8_t* src, std::size_t n, const RawLayout& l, float* dst) {
    const bool identity = l.bscale == 1.0 && l.bzero == 0.0;
    const bool blanks = l.hasBlank && std::is_integral_v<Raw>;
    // The camera's usual layouts go through the vectorised loops.
    if constexpr (std::is_same_v<Raw, std::int16_t>) {
        constexpr double zeroLimit = 2147418112.0; // 2^31 - 2^16
        if (l.bscale == 1.0 && l.bzero == std::floor(l.bzero) && std::fabs(l.bzero) <= zeroLimit &&
            (!blanks || (l.blank >= INT16_MIN && l.blank <= INT16_MAX))) {
            fitsconvert::Int16(src, n, static_cast<std::int32_t>(l.bzero), blanks, static_cast<std::int16_t>(l.blank),
                               dst);
            return;
        }
    }
    if constexpr (std::is_same_v<Raw, float>) {
        if (identity) {
            fitsconvert::Float32(src, n, dst);
            return;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Raw raw = fromBigEndian<Raw>(src + i * sizeof(Raw));
        if (blanks && static_cast<long long>(raw) == l.blank) {
            dst[i] = std::numeric_limits<float>::quiet_NaN();
        } else if (identity && !std::is_same_v<Raw, double>) {
            dst[i] = static_cast<float>(raw);
        } else {
            dst[i] = narrowed(static_cast<double>(raw) * l.bscale + l.bzero);
        }
    }
}

// Converts n raw values of the layout's type, whatever it is.
void convertRaw(const std::uint8_t* raw, std::size_t n, const RawLayout& l, float* out) {
    switch (l.bitpix) {
    case 8:
        convertBlock<std::uint8_t>(raw, n, l, out);
        break;
    case 16:
        convertBlock<std::int16_t>(raw, n, l, out);
        break;
    case 32:
        convertBlock<std::int32_t>(raw, n, l, out);
        break;
    case 64:
        convertBlock<std::int64_t>(raw, n, l, out);
        break;
    case -32:
        convertBlock<float>(raw, n, l, out);
        break;
    default:
        convertBlock<double>(raw, n, l, out);
        break;
    }
}

// False with errno set when the file could not be read.
bool readRawPixels(const std::string& fileName, long long dataStart, const RawLayout& l, int width,
                   int height, float* out, vexm5::FiniteRange* range) {
    std::mutex merge;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::size_t bytes = static_cast<std::size_t>(std::abs(l.bitpix) / 8);
    const std::size_t w = static_cast<std::size_t>(width);
    std::atomic<int> error{0};
    vexm5::parallelRows(
        height,
        [&](int b, int e) {
            constexpr std::size_t block = 1 << 15; // pixels per read
            std::vector<std::uint8_t> raw(block * bytes);
            // The range of the stored pixels is taken while they are in
            // cache, so the header update need not read the image for it.
            vexm5::FiniteRange part;
            std::size_t first = static_cast<std::size_t>(b) * w;
            const std::size_t end = static_cast<std::size_t>(e) * w;
            while (first < end && error.load(std::memory_order_relaxed) == 0) {
                const std::size_t n = std::min(block, end - first);
                std::size_t got = 0;
                while (got < n * bytes) {
                    const ssize_t r = ::pread(fd, raw.data() + got, n * bytes - got,
                                              static_cast<off_t>(dataStart + (first * bytes + got)));
                    if (r <= 0) {
                        error.store(r < 0 ? errno : EIO);
                        return;
                    }
                    got += static_cast<std::size_t>(r);
                }
                convertRaw(raw.data(), n, l, out + first);
                part.add(out + first, n);
                first += n;
            }
            const std::lock_guard<std::mutex> hold(merge);
            range->merge(part);
        },
        64);
    ::close(fd);
    if (error.load() != 0) {
        errno = error.load();
        return false;
    }
    return true;
}

} // namespace

namespace {
// CFITSIO sets up its own lock the first time a file is opened; two threads
// opening their first files at once would both set it up. It is done once,
// before any open.
void cfitsioReady() {
    static std::once_flag once;
    std::call_once(once, [] { fits_init_cfitsio(); });
}
} // namespace

FitsSniff SniffFITS(const std::string& fileName) {
    return sniffFile(fileName, nullptr);
}

std::string FileNamePart(const std::string& path) { return filepath::FilePart(path); }

std::string FitsOutputName(const std::string& fileName) {
    // A name that already says FITS (.fit, .fits, .fts, compressed or not)
    // is the file the user means; any other extension becomes ".fit".
    std::string ext = filepath::Extension(fileName);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".fit" || ext == ".fits" || ext == ".fts" || ext == ".gz") return fileName;
    return filepath::ReplaceExtension(fileName, ".fit");
}

bool CCDFile::ReadFITS(std::string fileName) {
    fileType = cftFITS;
    // Anything that does not even start like FITS is no error of ours: the
    // detection goes on with the SBIG reader.
    bool plain = false, gzipped = false;
    const FitsSniff sniff = sniffFile(fileName, &plain, &gzipped);
    if (sniff == FitsSniff::NotFits) return false;
    if (sniff == FitsSniff::Fits && !plain && !gzipped)
        readError(fileName, "the file is compressed in a form other than gzip, which is not read");

    // Our own reading of the header comes first: CFITSIO only ever sees a
    // header that passed it, from memory, and never the pixels.
    FitsPrimary primary(fileName);
    if (const std::string reason = primary.Read(); !reason.empty()) readError(fileName, reason);

    FitsHandle fh;
    int status = 0;
    cfitsioReady();
    void* headerBytes = const_cast<char*>(primary.Header().data());
    std::size_t headerSize = primary.Header().size();
    // The name given here is parsed for CFITSIO's extended syntax; the file's
    // own name could pick another unit of the file.
    if (fits_open_memfile(&fh.file, "header", READONLY, &headerBytes, &headerSize, 0, nullptr, &status))
        readError(fileName, cfitsioReason(status));

    int simple = 0, bitpix = 0, naxis = 0, extend = 0;
    long naxes[2] = {0, 0};
    long pcount = 0, gcount = 1;
    if (fits_read_imghdr(fh.file, 2, &simple, &bitpix, &naxis, naxes, &pcount, &gcount, &extend, &status))
        readError(fileName, cfitsioReason(status));
    if (naxis < 2) readError(fileName, kNotTwoDimensional);

    // The scaling keys come from our own reading, which refused any that is
    // not a finite number: CFITSIO's text-to-number conversion overruns a
    // buffer on a value of many digits.
    const double bscale = primary.Bscale(), bzero = primary.Bzero();
    long long blank = 0;
    const bool hasBlank = integerKey(fh.file, "BLANK", &blank);

    CCDHeader& h = *header;
    h.AddLogical("SIMPLE", simple != 0, "");
    h.AddInteger("BITPIX", bitpix, "");
    h.AddInteger("NAXIS", naxis, "");
    h.AddInteger("NAXIS1", static_cast<int>(std::clamp<long>(naxes[0], INT32_MIN, INT32_MAX)), "");
    h.AddInteger("NAXIS2", static_cast<int>(std::clamp<long>(naxes[1], INT32_MIN, INT32_MAX)), "");
    h.AddInteger("PCOUNT", static_cast<int>(std::clamp<long>(pcount, INT32_MIN, INT32_MAX)), "");
    h.AddInteger("GCOUNT", static_cast<int>(std::clamp<long>(gcount, INT32_MIN, INT32_MAX)), "");
    h.AddString("EXTEND", "", "");
    h.AddString("FILENAME", FileNamePart(fileName), "");
    h.AddReal("BSCALE", bscale, "");
    h.AddReal("BZERO", bzero, "");
    // Only a file that has BLANK gets the card, so none is invented.
    if (hasBlank) h.AddInteger("BLANK", static_cast<int>(std::clamp<long long>(blank, INT32_MIN, INT32_MAX)), "");

    int ncards = 0;
    if (fits_get_hdrspace(fh.file, &ncards, nullptr, &status)) readError(fileName, cfitsioReason(status));

    static const char* const fixedCards[] = {"SIMPLE", "BITPIX", "NAXIS",    "NAXIS1", "NAXIS2", "PCOUNT",
                                             "GCOUNT", "EXTEND", "FILENAME", "BSCALE", "BZERO",  "BLANK"};
    bool inLongString = false;
    for (int k = 6; k <= ncards; ++k) {
        char keyword[FLEN_KEYWORD] = {}, value[FLEN_VALUE] = {}, comment[FLEN_COMMENT] = {};
        if (fits_read_keyn(fh.file, k, keyword, value, comment, &status))
            readError(fileName, cfitsioReason(status));
        const std::string key = keyword;
        if (key == "CONTINUE" && inLongString) continue;
        inLongString = false;
        if (std::any_of(std::begin(fixedCards), std::end(fixedCards),
                        [&](const char* f) { return key == f; }))
            continue;
        if (key == "COMMENT") {
            h.AddComment(comment);
            continue;
        }
        std::string text = value;
        // A long string continued over CONTINUE cards is read whole.
        const std::string raw = trimmedRight(text);
        // A quoted value is a string card and is written back as one, whatever
        // its text looks like ('12345', 'T'); numbers, logicals and undefined
        // values stay Unknown and go back by their look, which keeps them.
        const bool quoted = trimmed(raw).starts_with('\'');
        if (raw.size() >= 3 && raw.front() == '\'' && raw.back() == '\'' &&
            trimmedRight(raw.substr(0, raw.size() - 1)).ends_with('&')) {
            // Its CONTINUE cards are the ones that follow it: they are read
            // in place, never looked up by name through the whole header.
            text = longString(fh.file, raw, &k, ncards);
            inLongString = true;
        }
        Attribute_t card;
        card.keyword = key;
        card.value = text;
        card.comment = comment;
        card.type = quoted ? atString : atUnknown;
        h.Add(card);
        if (key == "DATE-OBS" || key == "TIME-OBS")
            ParseDateTime(QString::fromLatin1(text.c_str()), QString::fromLatin1(keyword));
    }

    if (!h.GetString("CRVAL1", "").empty()) {
        WorldCoordinates w = wcs;
        char type[FLEN_VALUE] = {};
        int ws = 0;
        fits_read_img_coord(fh.file, &w.xrefval, &w.yrefval, &w.xrefpix, &w.yrefpix, &w.xinc, &w.yinc, &w.rot,
                            type, &ws);
        fits_clear_errmsg();
        std::string t = type;
        w.SetCoordType(t);
        wcs = w;
    }

    if (naxes[0] < 1 || naxes[1] < 1 || naxes[0] > MaxImageSide || naxes[1] > MaxImageSide)
        readError(fileName, kSizeLimit);
    const int width = static_cast<int>(naxes[0]);
    const int height = static_cast<int>(naxes[1]);
    if (!data->Allocate(width, height, 0.0f, false)) readError(fileName, "not enough memory for the image");

    // Undefined pixels of an integer image (its BLANK value) become NaN, the
    // float store's own mark for "no value"; float images keep their NaNs.
    const RawLayout layout{bitpix, bscale, bzero, hasBlank, static_cast<long long>(blank)};
    const auto dataStart = static_cast<long long>(primary.DataStart());
    vexm5::FiniteRange range;
    bool rangeKnown = false;
    if (!primary.Compressed()) {
        // Our header check made sure the file holds all its data: read in
        // parallel, straight into the store.
        if (!readRawPixels(fileName, dataStart, layout, width, height, data->Pixels(), &range))
            readError(fileName, std::strerror(errno));
        rangeKnown = true;
    } else {
        // Inflated as it streams, a bounded block at a time; a file that
        // ends early is an error, never a half-filled image.
        const std::size_t bytes = static_cast<std::size_t>(std::abs(bitpix) / 8);
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        constexpr std::size_t block = 1 << 17; // pixels per read
        std::vector<std::uint8_t> raw(std::min(block, count) * bytes);
        float* out = data->Pixels();
        std::string reason;
        for (std::size_t first = 0; first < count; first += block) {
            const std::size_t n = std::min(block, count - first);
            if (!primary.ReadData(raw.data(), n * bytes, &reason)) readError(fileName, reason);
            convertRaw(raw.data(), n, layout, out + first);
            range.add(out + first, n);
        }
        rangeKnown = true;
    }
    if ((status = fh.close()) != 0) readError(fileName, cfitsioReason(status));

    if (rangeKnown)
        UpdateHeader(false, range);
    else
        UpdateHeader(false);
    return true;
}

bool CCDFile::WriteFITS(std::string fileName, PixelType pixelType) {
    if (pixelType < PixelTypeUInt8 || pixelType > PixelTypeFloat)
        throw Exception("Unknown FITS pixel type " + std::to_string(pixelType) + ".");
    const std::string target = FitsOutputName(fileName);
    if (filepath::Extension(target).size() == 3 && (target.ends_with(".gz") || target.ends_with(".GZ")))
        return CCDExport::WriteFITSGzip(this, target, pixelType);
    if (!data->image) writeError(target, "the document holds no gray image");
    // The pixel store, not the NAXIS cards, gives the size, so the header
    // always describes the data that follow it.
    const int width = data->Width();
    const int height = data->Height();
    const OutputType ot = outputType(pixelType);

    // Everything goes to a fresh file next to the target, which is replaced
    // only when the new one is complete.
    AtomicFile out(target);
    FitsHandle fh;
    int status = 0;
    errno = 0;
    cfitsioReady();
    if (fits_create_diskfile(&fh.file, out.HandOver().c_str(), &status))
        writeError(target, cfitsioReason(status));

    // Integer output keeps the image's values (see planIntegers); the
    // document itself is not changed by a save.
    const long long count = static_cast<long long>(width) * height;
    const bool integer = pixelType != PixelTypeFloat;
    IntegerPlan plan;
    if (integer) plan = planIntegers(ot, data->Pixels(), count);

    long naxes[2] = {width, height};
    if (fits_create_img(fh.file, ot.bitpix, 2, naxes, &status)) writeError(target, cfitsioReason(status));
    if (integer && (plan.bscale != 1.0 || plan.bzero != 0.0)) {
        writeRawCard(fh.file, "BSCALE", plan.bscaleText, "", &status);
        writeRawCard(fh.file, "BZERO", plan.bzeroText, "", &status);
        if (status) writeError(target, cfitsioReason(status));
    }
    if (integer && plan.hasBlank) {
        ffpkyj(fh.file, "BLANK", plan.blank, "stored value of blank pixels", &status);
        if (status) writeError(target, cfitsioReason(status));
    }
    auto writeCard = [&](const Attribute_t& card) {
        const std::string& k = card.keyword;
        if (skippedOnWrite(k)) return;
        // BLANK is written above when the image has blank pixels; a card
        // read from another file could name a stored value the data now use.
        if (k == "BLANK") return;
        if (isNoDate(k, card.value)) return;
        switch (card.type) {
        case atUnknown:
            writeCopiedCard(fh.file, card, &status);
            break;
        case atString:
            writeStringCard(fh.file, k, card.value, card.comment, &status);
            break;
        case atInteger:
            ffpkyj(fh.file, k.c_str(), toLongLong(card.value), card.comment.c_str(), &status);
            break;
        case atReal: {
            // A Real card whose text is no number (an empty CCD-TEMP, 'N/A')
            // goes out as the text it holds rather than stopping the save.
            double v = 0.0;
            if (realValue(card.value, &v))
                ffpkyf(fh.file, k.c_str(), static_cast<float>(v), 4, card.comment.c_str(), &status);
            else
                writeStringCard(fh.file, k, card.value, card.comment, &status);
            break;
        }
        case atBoolean: {
            int v = 0;
            if (integerValue(card.value, &v))
                ffpkyl(fh.file, k.c_str(), v != 0 ? 1 : 0, card.comment.c_str(), &status);
            else
                writeCopiedCard(fh.file, card, &status);
            break;
        }
        case atComment:
            // CFITSIO writes nothing for an empty comment text; the card
            // itself is kept.
            if (trimmedRight(card.comment).empty())
                ffprec(fh.file, "COMMENT", &status);
            else if (!isCfitsioComment(card.comment))
                ffpcom(fh.file, card.comment.c_str(), &status);
            break;
        default:
            break;
        }
        // A card CFITSIO refuses is left out; the others still go.
        if (status) fits_clear_errmsg();
        status = 0;
    };
    // WCSAXES must come before every other coordinate keyword; the rest keep
    // the list's order.
    for (const auto& card : header->cards)
        if (card->keyword.starts_with("WCSAXES")) writeCard(*card);
    for (const auto& card : header->cards)
        if (!card->keyword.starts_with("WCSAXES")) writeCard(*card);

    float* px = data->Pixels();
    errno = 0;
    if (!integer) {
        ffppr(fh.file, TFLOAT, 1, count, px, &status);
    } else {
        // The stored integers are computed here; CFITSIO must not scale them
        // a second time with the cards just written.
        if (ffrdef(fh.file, &status) == 0) fits_set_bscale(fh.file, 1.0, 0.0, &status);
        if (status) writeError(target, cfitsioReason(status));
        switch (pixelType) {
        case PixelTypeUInt8:
            writeIntegerPixels<unsigned char>(fh.file, ot, plan, px, count, &status);
            break;
        case PixelTypeInt16:
        case PixelTypeUInt16:
            writeIntegerPixels<short>(fh.file, ot, plan, px, count, &status);
            break;
        default:
            writeIntegerPixels<int>(fh.file, ot, plan, px, count, &status);
            break;
        }
    }
    if (status) writeError(target, cfitsioReason(status));
    if ((status = fh.close()) != 0) writeError(target, cfitsioReason(status));

    out.Commit();
    return true;
}
