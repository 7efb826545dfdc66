#include "FitsConvert.h"

#include <cstring>
#include <limits>

namespace fitsconvert {

void Int16(const std::uint8_t* src, std::size_t n, std::int32_t zero, bool hasBlank, std::int16_t blank, float* dst) {
    typedef std::uint8_t U16x8 __attribute__((vector_size(16)));
    typedef std::int16_t S8 __attribute__((vector_size(16)));
    typedef std::int32_t I8 __attribute__((vector_size(32)));
    typedef float F8 __attribute__((vector_size(32)));
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const I8 vzero = {zero, zero, zero, zero, zero, zero, zero, zero};
    const I8 vblank = {blank, blank, blank, blank, blank, blank, blank, blank};
    const F8 vnan = {nan, nan, nan, nan, nan, nan, nan, nan};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        U16x8 bytes;
        std::memcpy(&bytes, src + 2 * i, sizeof bytes);
        bytes = __builtin_shufflevector(bytes, bytes, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
        const I8 raw = __builtin_convertvector(reinterpret_cast<S8>(bytes), I8);
        F8 v = __builtin_convertvector(raw + vzero, F8);
        if (hasBlank) v = raw == vblank ? vnan : v;
        std::memcpy(dst + i, &v, sizeof v);
    }
    for (; i < n; ++i) {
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
