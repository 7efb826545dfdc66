// The FITS reader's common pixel conversions as plain loops the vectoriser
// takes: big-endian 16-bit integers with an integral offset, and float data
// stored as they are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fitsconvert {

// dst[i] = the 16-bit big-endian integer i plus zero, for BSCALE 1 and an
// integral BZERO of at most 2^31 - 2^16 in magnitude (the sum is exact in
// 32 bits, so its float is the one a double computation rounds to). A raw
// value equal to blank (when hasBlank) gives NaN.
void Int16(const std::uint8_t* src, std::size_t n, std::int32_t zero, bool hasBlank, std::int16_t blank, float* dst);

// dst[i] = the 32-bit big-endian float i, bit for bit.
void Float32(const std::uint8_t* src, std::size_t n, float* dst);

} // namespace fitsconvert
