// Helpers of the SBIG camera file reader and writer of CCDFile that are
// worth reaching on their own: header text lines, key lookup and the pixel
// decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Size of the text block in front of the pixel data.
constexpr std::size_t SbigHeaderSize = 2048;

// The header text (the bytes before the 0x1A end mark) as a list of lines:
// carriage returns ignored, lines cut at line feeds or after 99 characters,
// each losing its last character, the first " =" with the character after
// it turned into "=".
std::vector<std::string> SbigHeaderLines(const std::string& text);

// The value of a key: the text after the first "=" of the first line whose
// text before that "=" equals the key, letter case ignored; empty when no
// line has it.
std::string SbigValue(const std::vector<std::string>& lines, const std::string& key);

// Decodes the pixel data (the file from offset 2048 on) into width x height
// floats, row 0 first. Raw data are little-endian 16-bit values; compressed
// rows start with their byte length and hold a first pixel and difference
// codes. False when the data end before the last row or a compressed row
// gives more than `width` pixels; pixels that a short compressed row leaves
// out are not touched.
bool DecodeSbigPixels(const std::uint8_t* data, std::size_t size, int width, int height, bool compressed,
                      float* out);
