#include "CCDTiffPsdShared.h"
#include "FilePath.h"

#include "AtomicFile.h"
#include "CCDData.h"
#include "Exception.h"

#include "parallel.h"


#include <algorithm>
#include <cmath>
#include <new>

namespace gray16 {

Scale16::Scale16(float min, float max) : min_(min), max_(max) {
    // As _ScaleToType(2, ...): the slope is held in single precision.
    k_ = static_cast<float>(max == min ? 65535.0 : 65535.0 / (static_cast<double>(max) - min));
}

std::uint16_t Scale16::operator()(float v) const {
    if (std::isnan(v) || v < min_) return 0;
    // The float slope can leave the maximum a hair below 65535 (0..7 gives
    // 65534.998), which truncation would turn into 65534.
    if (v > max_ || (v == max_ && max_ > min_)) return 65535;
    const double s = (static_cast<double>(v) - min_) * k_;
    return static_cast<std::uint16_t>(std::clamp(s, 0.0, 65535.0));
}

std::string ReplaceExtension(const std::string& fileName, const char* extension) {
    return filepath::ReplaceExtension(fileName, extension);
}

bool WriteFile(const std::string& fileName, const CCDData& data, const std::vector<std::uint8_t>& head,
               bool bigEndian, const std::vector<std::uint8_t>& tail) {
    const float* pixels = data.Pixels();
    if (!pixels) throw Exception("Cannot write the file \"" + fileName + "\": the document holds no gray image");
    if (fileName.empty()) throw Exception("Cannot write a file without a name.");
    const int w = data.Width();
    const int h = data.Height();
    const Scale16 scale(data.min, data.max);

    AtomicFile out(fileName);
    out.Write(head.data(), head.size());

    // Rows go out in blocks of about 4 MB, so even the largest image needs
    // no file-sized buffer.
    const std::size_t rowBytes = 2 * static_cast<std::size_t>(w);
    const int blockRows = std::max(1, static_cast<int>((std::size_t{4} << 20) / rowBytes));
    std::vector<std::uint8_t> block;
    try {
        block.resize(rowBytes * static_cast<std::size_t>(std::min(blockRows, h)));
    } catch (const std::bad_alloc&) {
        throw Exception("Cannot write the file \"" + fileName + "\": not enough memory");
    }
    const int hi = bigEndian ? 0 : 1;
    for (int y0 = 0; y0 < h; y0 += blockRows) {
        const int rows = std::min(blockRows, h - y0);
        vexm5::parallelRows(rows, [&](int begin, int end) {
            for (int r = begin; r < end; ++r) {
                const float* src = pixels + static_cast<std::size_t>(y0 + r) * static_cast<std::size_t>(w);
                std::uint8_t* dst = block.data() + rowBytes * static_cast<std::size_t>(r);
                for (int x = 0; x < w; ++x) {
                    const std::uint16_t v = scale(src[x]);
                    dst[2 * x + hi] = static_cast<std::uint8_t>(v >> 8);
                    dst[2 * x + 1 - hi] = static_cast<std::uint8_t>(v & 0xFF);
                }
            }
        });
        out.Write(block.data(), rowBytes * static_cast<std::size_t>(rows));
    }
    out.Write(tail.data(), tail.size());
    out.Commit();
    return true;
}

void PutLE16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void PutLE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}

void PutBE16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutBE16(out, v >> 16);
    PutBE16(out, v & 0xFFFF);
}

} // namespace gray16
