#include "FitsConvert.h"

#include <cstring>
#include <limits>

namespace fitsconvert {

void Int16(const std::uint8_t* src, std::size_t n, std::int32_t zero, bool hasBlank, std::int16_t blank, float* dst) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 0; i < n; ++i) {
        const auto raw = static_cast<std::int16_t>(static_cast<std::uint16_t>(src[2 * i] << 8 | src[2 * i + 1]));
        const float v = static_cast<float>(static_cast<std::int32_t>(raw) + zero);
        dst[i] = hasBlank && raw == blank ? nan : v;
    }
}

void Float32(const std::uint8_t* src, std::size_t n, float* dst) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, src + 4 * i, 4);
        v = __builtin_bswap32(v);
        std::memcpy(dst + i, &v, 4);
    }
}

} // namespace fitsconvert
