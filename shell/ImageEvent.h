// The record a child window reports and the main window hands to every
// listener whose mask shares a bit with its code.
#pragma once

#include <cstdint>

class TMDIChild;

// Each code is one bit, so a listener's mask is a set of codes.
enum ImageEventCode : std::uint16_t {
    ieNewImage = 1,        // an operation made a new image window
    ieFileOpened = 2,      // a file, the clipboard or a scan opened into a new window
    ieClosing = 4,         // a child window is closing
    ieImageChanged = 8,    // the pixels of a window changed
    ieActivated = 16,      // a child window became the active window
    ieLeftButtonDown = 32, // left button down on the image; X, Y = image position
    ieRightButtonDown = 64,
    ieMouseMove = 128, // pointer moved over the image; X, Y = image position
    ieRefreshed = 256, // a window was rendered again
    ieButtonUp = 512,  // a button was released (end of a selection); X = Y = 0
};

struct ImageEvent_t {
    std::uint16_t Code = 0;
    TMDIChild* Child = nullptr;
    std::int32_t X = 0;
    std::int32_t Y = 0;
};
