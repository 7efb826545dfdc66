// The 16-bit gray Photoshop writer: big-endian, one raw channel, no colour
// mode data, image resources or layers.
#include "CCDFile.h"
#include "CCDTiffPsdShared.h"

#include <cstdint>
#include <vector>

bool CCDFile::WritePSD(std::string fileName) {
    std::vector<std::uint8_t> head{'8', 'B', 'P', 'S'};
    gray16::PutBE16(head, 1); // version
    for (int i = 0; i < 6; ++i)
        head.push_back(0);    // reserved
    gray16::PutBE16(head, 1); // channels
    gray16::PutBE32(head, static_cast<std::uint32_t>(data->Height()));
    gray16::PutBE32(head, static_cast<std::uint32_t>(data->Width()));
    gray16::PutBE16(head, 16); // bits per channel
    gray16::PutBE16(head, 1);  // grayscale
    gray16::PutBE32(head, 0);  // colour mode data
    gray16::PutBE32(head, 0);  // image resources
    gray16::PutBE32(head, 0);  // layer and mask information
    gray16::PutBE16(head, 0);  // raw

    return gray16::WriteFile(gray16::ReplaceExtension(fileName, ".psd"), *data, head, true, {});
}
