#include "FitsPrimary.h"

#include "CCDData.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>

namespace {

constexpr std::size_t kBlock = 2880;
constexpr std::size_t kCard = 80;
// No deflate stream expands more than about 1032 times.
constexpr std::uint64_t kMaxInflation = 1032;

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string keywordOf(std::string_view card) { return trimmed(card.substr(0, 8)); }

// The value text of a value card (quotes kept), empty when the card has none.
std::string valueOf(std::string_view card) {
    if (card.size() < 10 || card.substr(8, 2) != "= ") return {};
    const std::string_view rest = card.substr(10);
    const std::size_t first = rest.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    if (rest[first] == '\'') return trimmed(rest.substr(first)); // strings are no number in any case
    return trimmed(rest.substr(first, rest.find('/', first) - first));
}

bool integerOf(const std::string& t, long long* out) {
    const std::size_t b = !t.empty() && t[0] == '+' ? 1 : 0;
    const auto res = std::from_chars(t.data() + b, t.data() + t.size(), *out);
    return !t.empty() && b < t.size() && res.ec == std::errc() && res.ptr == t.data() + t.size();
}

// A FITS real or integer constant (E or D exponent) that is a finite double.
bool finiteRealOf(std::string t, double* out) {
    if (t.empty()) return false;
    std::replace(t.begin(), t.end(), 'D', 'E');
    std::replace(t.begin(), t.end(), 'd', 'e');
    const std::size_t b = t[0] == '+' ? 1 : 0;
    if (b == t.size() || !(std::isdigit(static_cast<unsigned char>(t[b])) || t[b] == '-' || t[b] == '.'))
        return false; // from_chars would take "inf" and "nan"
    if (t[b] == '-' && (b + 1 == t.size() || !(std::isdigit(static_cast<unsigned char>(t[b + 1])) || t[b + 1] == '.')))
        return false;
    double v = 0.0;
    const auto res = std::from_chars(t.data() + b, t.data() + t.size(), v);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// a * b, saturating at the largest value.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

} // namespace

FitsPrimary::FitsPrimary(const std::string& fileName) : fileName_(fileName) {}

FitsPrimary::~FitsPrimary() {
    if (gz_) gzclose(gz_);
}

std::string FitsPrimary::Read() {
    errno = 0;
    gz_ = gzopen(fileName_.c_str(), "rb");
    if (!gz_) return "could not open the file: " + std::string(std::strerror(errno ? errno : ENOENT));
    gzbuffer(gz_, 1 << 17);

    // One pass over the blocks up to the one that holds END.
    bool ended = false;
    std::size_t cards = 0;
    while (!ended) {
        const std::size_t at = header_.size();
        header_.resize(at + kBlock);
        const int got = gzread(gz_, header_.data() + at, static_cast<unsigned>(kBlock));
        if (at == 0) compressed_ = gzdirect(gz_) == 0;
        if (got < 0) {
            int code = 0;
            return "the file cannot be read: " + std::string(gzerror(gz_, &code));
        }
        if (static_cast<std::size_t>(got) < kBlock) return "the header ends before its END card";
        for (std::size_t c = at; c < at + kBlock && !ended; c += kCard) {
            ended = std::string_view(header_).substr(c, 8) == "END     ";
            if (!ended && ++cards > static_cast<std::size_t>(kMaxCards))
                return "the header holds more than " + std::to_string(kMaxCards) + " cards";
        }
    }
    const std::string_view h(header_);
    const auto card = [&](std::size_t i) { return h.substr(i * kCard, kCard); };

    long long value = 0;
    if (cards < 3 || keywordOf(card(1)) != "BITPIX" || !integerOf(valueOf(card(1)), &value) ||
        (value != 8 && value != 16 && value != 32 && value != 64 && value != -32 && value != -64))
        return "the header has no valid BITPIX card in its second place";
    bitpix_ = static_cast<int>(value);
    if (keywordOf(card(2)) != "NAXIS" || !integerOf(valueOf(card(2)), &value) || value < 0 || value > 999)
        return "the header has no valid NAXIS card in its third place";
    if (value > kMaxAxes)
        return "NAXIS = " + std::to_string(value) + ": images of more than " + std::to_string(kMaxAxes) +
               " axes are not read";
    naxis_ = static_cast<int>(value);
    if (naxis_ < 2) return "The FITS primary data array must contain two dimensions (NAXIS=2).";

    // Every axis card in its place, as the standard has them.
    std::uint64_t elements = 1;
    for (int axis = 1; axis <= naxis_; ++axis) {
        const std::string name = "NAXIS" + std::to_string(axis);
        const std::size_t i = 2 + static_cast<std::size_t>(axis);
        if (i >= cards || keywordOf(card(i)) != name || !integerOf(valueOf(card(i)), &value) || value < 0)
            return "the header has no valid " + name + " card after NAXIS";
        if (axis == 1) width_ = value;
        if (axis == 2) height_ = value;
        elements = times(elements, static_cast<std::uint64_t>(value));
    }
    if (width_ < 1 || height_ < 1 || width_ > MaxImageSide || height_ > MaxImageSide)
        return "Image width or height exceeds program limits.";

    // The scaling keys decide every pixel: a value that is not a finite
    // number is refused rather than read as 1 and 0.
    bool scaleSeen = false, zeroSeen = false;
    for (std::size_t i = 3 + static_cast<std::size_t>(naxis_); i < cards; ++i) {
        const std::string k = keywordOf(card(i));
        bool* seen = k == "BSCALE" ? &scaleSeen : k == "BZERO" ? &zeroSeen : nullptr;
        if (!seen || *seen) continue;
        *seen = true;
        const std::string v = valueOf(card(i));
        if (!finiteRealOf(v, k == "BSCALE" ? &bscale_ : &bzero_))
            return k + " = " + (v.empty() ? std::string("(no value)") : v) + " is not a finite number";
    }

    const std::uint64_t bytes = static_cast<std::uint64_t>(std::abs(bitpix_) / 8);
    std::error_code error;
    const std::uint64_t fileSize = std::filesystem::file_size(fileName_, error);
    if (error) return "the file cannot be read: " + error.message();
    if (!compressed_) {
        // Checked before anything is allocated: a short header must not cost
        // the gigabytes its axes claim.
        const std::uint64_t needed = plus(DataStart(), times(elements, bytes));
        if (fileSize < needed)
            return "the file holds " + std::to_string(fileSize) + " bytes, fewer than the " +
                   std::to_string(needed) + " bytes of header and data it declares";
    } else {
        const std::uint64_t needed =
            plus(DataStart(), times(static_cast<std::uint64_t>(width_ * height_), bytes));
        if (plus(times(fileSize, kMaxInflation), 65536) < needed)
            return "the compressed file is damaged: " + std::to_string(fileSize) + " bytes cannot hold the " +
                   std::to_string(needed) + " bytes of header and data it declares";
    }
    return {};
}

bool FitsPrimary::ReadData(void* dst, std::size_t n, std::string* reason) {
    auto* out = static_cast<unsigned char*>(dst);
    while (n > 0) {
        const unsigned want = static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30));
        const int got = gzread(gz_, out, want);
        if (got <= 0) {
            int code = 0;
            const char* text = gzerror(gz_, &code);
            *reason = code != Z_OK && code != Z_BUF_ERROR ? "the file cannot be read: " + std::string(text)
                                                           : std::string("the file ends before its data");
            return false;
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}
