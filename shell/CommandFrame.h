// The one path every image-changing command takes: the active image window,
// the busy cursor, the undo snapshot under the command's caption, the
// world-coordinate cards dropped for geometric commands on gray documents,
// the engine by document kind, the changed flag, the redraw and the image
// event. A command is a row of data (ImageCommand), not another copy of this
// sequence.
#pragma once

#include <QString>

#include <functional>

class CCDFile;
class QImage;
class TMDIChild;

struct ImageCommand {
    QString caption;         // undo caption, e.g. "Pixel Math"
    bool geometric = false;  // Resize, Rotate, Shift, Border: clear the WCS of gray documents
    // Engine calls; an empty one means the command does not take that kind.
    std::function<void(CCDFile&)> gray;
    std::function<void(QImage&)> color;
    // Runs before the snapshot; throws Exception to refuse the command with
    // nothing changed (a result size outside the program's limits).
    std::function<void()> check;
};

// Runs cmd on child (the active image window when null). Errors are caught
// and shown in the "Error" box. Returns true when the image was changed.
bool RunImageCommand(const ImageCommand& cmd, TMDIChild* child = nullptr);
