#include "ModelTypes.h"

#include <algorithm>
#include <cstring>

std::string WorldCoordinates::CoordType() const {
    const char* end = std::find(coordtype, coordtype + sizeof coordtype, '\0');
    return std::string(coordtype, end);
}

void WorldCoordinates::SetCoordType(const std::string& text) {
    std::memset(coordtype, ' ', sizeof coordtype);
    std::memcpy(coordtype, text.data(), std::min(text.size(), sizeof coordtype));
}

void WorldCoordinates::Clear() {
    xrefval = yrefval = xrefpix = yrefpix = xinc = yinc = rot = 0.0;
    std::memset(coordtype, ' ', sizeof coordtype);
}
