// What the 16-bit TIFF and Photoshop writers share: the pixel mapping onto
// 0..65535, the extension rule and the safe write of header, pixels, trailer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCDData;

namespace gray16 {

// The data range min..max mapped linearly onto 0..65535 and truncated, with
// the single-precision slope of the numeric library's scaling: the minimum
// gives 0, the maximum 65535; a constant image and NaN pixels give 0.
class Scale16 {
public:
    Scale16(float min, float max);
    std::uint16_t operator()(float v) const;

private:
    float min_;
    float max_;
    double k_;
};

// The name with the text from the last "." of its file-name part replaced by
// `extension` (".tif"), or with `extension` appended when that part has none.
std::string ReplaceExtension(const std::string& fileName, const char* extension);

// Writes head, the pixels of `data` in index order as 16-bit values (high
// byte first when bigEndian) and tail to `fileName`, through a temporary file
// in the same folder renamed over the target when complete. Returns true;
// a store without pixels or a file that cannot be written throws Exception
// with the reason, and an existing file is then untouched.
bool WriteFile(const std::string& fileName, const CCDData& data, const std::vector<std::uint8_t>& head,
               bool bigEndian, const std::vector<std::uint8_t>& tail);

// Appenders for the header templates.
void PutLE16(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutLE32(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutBE16(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v);

} // namespace gray16
