// The one path every image-changing command takes: the active image window,
// the busy cursor, the undo snapshot under the command's caption, the
// engine by document kind, the world-coordinate cards dropped for geometric
// commands on gray documents, the changed flag, the redraw and the image
// event. A command is a row of data (ImageCommand), not another copy of this
// sequence.
//
// The state before the command is kept aside while the engine runs: when the
// engine throws, the image, its cards and the undo level stay exactly as they
// were and the message goes into the "Error" box; only a command that
// succeeded becomes the window's undo level.
#pragma once

#include <QString>

#include <functional>

class CCDFile;
class QImage;
class TMDIChild;

struct ImageCommand {
    QString caption;        // undo caption, one of UndoCaption below
    bool geometric = false; // Resize, Rotate, Shift, Border: clear the WCS of gray documents
    // Engine calls; an empty one means the command does not take that kind.
    std::function<void(CCDFile&)> gray;
    std::function<void(QImage&)> color;
    // Runs before the snapshot; throws Exception to refuse the command with
    // nothing changed (a result size outside the program's limits).
    std::function<void()> check{};
    // Caption of the error box; "Error" when empty.
    QString errorCaption{};
    // The image event goes out before the redraw (combining into the
    // master), not after it.
    bool notifyBeforeRedraw = false;
};

// Runs cmd on child (the active image window when null). Errors are caught
// and shown in the "Error" box. Returns true when the image was changed.
bool RunImageCommand(const ImageCommand& cmd, TMDIChild* child = nullptr);

// The undo captions of the commands that change an image.
namespace UndoCaption {
inline constexpr const char* PixelMath = "Pixel Math";
inline constexpr const char* Stretch = "Stretch";
inline constexpr const char* Threshold = "Threshold";
inline constexpr const char* FixedFilter = "Fixed Filter"; // also the colour custom filter
inline constexpr const char* UnsharpMask = "Unsharp Mask";
inline constexpr const char* DigitalDevelopment = "Digital Development";
inline constexpr const char* Resize = "Resize";
inline constexpr const char* MakePixelsSquare = "Make Pixels Square";
inline constexpr const char* Rotate = "Rotate";
inline constexpr const char* Shift = "Shift";
inline constexpr const char* AddBorder = "Add Border";
inline constexpr const char* AdjustHLS = "Adjust HLS";
inline constexpr const char* AdjustBrightnessContrast = "Adjust Brightness and Contrast";
inline constexpr const char* CustomFilter = "Custom Filter"; // gray images
inline constexpr const char* AdjustCurves = "Adjust Curves";
inline constexpr const char* AdjustHistogram = "Adjust Histogram"; // colour levels, Stretch on colour
inline constexpr const char* Calibration = "Calibration";
inline constexpr const char* Combine = "Combine";
inline constexpr const char* Align = "Align";
inline constexpr const char* Repair = "Repair";
inline constexpr const char* Expressions = "Expressions";
inline constexpr const char* EditPixels = "Edit Pixels";
} // namespace UndoCaption
