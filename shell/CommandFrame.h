// The one path every image-changing command takes: the active image window,
// the busy cursor, the undo snapshot under the command's caption, the
// engine by document kind, the world-coordinate cards dropped for geometric
// commands on gray documents, the changed flag, the redraw and the image
// event. A command is a row of data (ImageCommand), not another copy of this
// sequence.
//
// The undo snapshot is written before the engine starts. The engine works
// off the GUI thread on a copy of the window's image (pixels, cards, world
// coordinates), which takes the window's place only when the engine
// succeeded: a failed or cancelled command leaves the image, its cards, the
// undo and redo steps exactly as they were, and only a command that succeeded
// becomes the window's undo level. A snapshot that cannot be written is said
// ("Undo is not available: " and the reason) and the command leaves no undo
// step. Work that takes longer than about half a second shows a modal
// progress dialog with Cancel; meanwhile no second command starts and no
// window closes.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class CCDFile;
class QImage;
class QProgressDialog;
class TMDIChild;

namespace vexm5 {
class Progress;
}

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

// Runs work off the GUI thread, reporting to the running command's progress
// (a batch's, or one of its own captioned `what` with `steps` steps, which
// work may advance with vexm5::currentProgress()->setStep); the progress
// dialog shows once the command has run about half a second. Throws what
// work threw, and vexm5::Cancelled when the user pressed Cancel.
void RunWithProgress(const QString& what, const std::function<void()>& work, int steps = 1);

// Several commands, one per window (Align, Calibrate), under one progress
// dialog with one step per window. After a Cancel the command running is
// undone and the batch's later commands do not start; the windows done
// before keep their results, each with its own undo step.
class CommandBatch {
public:
    CommandBatch(const QString& what, int steps);
    ~CommandBatch();
    CommandBatch(const CommandBatch&) = delete;
    CommandBatch& operator=(const CommandBatch&) = delete;
    // Step index (from 0) and the text the dialog shows for it.
    void setStep(int step, const QString& label);
    bool cancelled() const;

private:
    bool owner_ = true;
};

// For tests: while one exists, the progress dialog shows after showAfterMs
// instead of half a second; started is called on the GUI thread before each
// engine call (a test may set the progress's afterBlock there), shown once a
// dialog appears, and every label and fraction the dialog showed is kept.
class ProgressTestHook {
public:
    ProgressTestHook();
    ~ProgressTestHook();
    ProgressTestHook(const ProgressTestHook&) = delete;
    ProgressTestHook& operator=(const ProgressTestHook&) = delete;

    int showAfterMs = 0;
    std::function<void(vexm5::Progress&)> started;
    std::function<void(QProgressDialog*)> shown;
    std::vector<QString> labels;
    double highestFraction = 0.0;
    int dialogsShown = 0;

private:
    ProgressTestHook* previous_ = nullptr;
};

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
