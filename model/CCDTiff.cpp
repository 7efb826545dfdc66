// The 16-bit gray TIFF writer: little-endian, one uncompressed strip, a fixed
// 14-entry directory between the header and the pixels.
#include "CCDFile.h"
#include "CCDTiffPsdShared.h"

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint16_t tShort = 3;
constexpr std::uint16_t tLong = 4;
constexpr std::uint16_t tRational = 5;
constexpr std::uint32_t pixelOffset = 182; // 8 header + 2 + 14 x 12 + 4

void entry(std::vector<std::uint8_t>& out, std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    gray16::PutLE16(out, tag);
    gray16::PutLE16(out, type);
    gray16::PutLE32(out, 1);
    if (type == tShort) {
        gray16::PutLE16(out, value);
        gray16::PutLE16(out, 0);
    } else {
        gray16::PutLE32(out, value);
    }
}

} // namespace

bool CCDFile::WriteTIFF(std::string fileName) {
    const std::uint32_t w = static_cast<std::uint32_t>(data->Width());
    const std::uint32_t h = static_cast<std::uint32_t>(data->Height());
    const std::uint32_t stripBytes = 2 * w * h;

    std::vector<std::uint8_t> head{'I', 'I'};
    gray16::PutLE16(head, 42);
    gray16::PutLE32(head, 8);
    gray16::PutLE16(head, 14);
    entry(head, 254, tLong, 0);                                // SubfileType
    entry(head, 256, tLong, w);                                // ImageWidth
    entry(head, 257, tLong, h);                                // ImageLength
    entry(head, 258, tShort, 16);                              // BitsPerSample
    entry(head, 259, tShort, 1);                               // Compression: none
    entry(head, 262, tShort, 1);                               // Photometric: black is zero
    entry(head, 273, tLong, pixelOffset);                      // StripOffsets
    entry(head, 277, tShort, 1);                               // SamplesPerPixel
    entry(head, 278, tLong, 0xFFFFFFFFu);                      // RowsPerStrip: one strip
    entry(head, 279, tLong, stripBytes);                       // StripByteCounts
    entry(head, 282, tRational, pixelOffset + stripBytes);     // XResolution
    entry(head, 283, tRational, pixelOffset + stripBytes + 8); // YResolution
    entry(head, 284, tShort, 1);                               // PlanarConfiguration: chunky
    entry(head, 296, tShort, 2);                               // ResolutionUnit: inch
    gray16::PutLE32(head, 0);                                  // no next directory

    std::vector<std::uint8_t> tail;
    for (int i = 0; i < 2; ++i) {
        gray16::PutLE32(tail, 72);
        gray16::PutLE32(tail, 1);
    }
    tail.push_back(0);
    tail.push_back(0);

    return gray16::WriteFile(gray16::ReplaceExtension(fileName, ".tif"), *data, head, false, tail);
}
