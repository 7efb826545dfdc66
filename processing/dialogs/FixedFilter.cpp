#include "FixedFilter.h"

#include "CCDFile.h"
#include "CommandFrame.h"
#include "RGBImage.h"
#include "VexiImage.h"

#include <QImage>

#include <cstdint>

bool ApplyFixedFilter(int code, TMDIChild* child) {
    if (code < 0 || code > 18) return false;
    const auto c = static_cast<std::uint8_t>(code);
    ImageCommand cmd;
    cmd.caption = QString::fromUtf8(UndoCaption::FixedFilter);
    cmd.gray = [c](CCDFile& doc) { GrayEngine->FilterImage(&doc, c); };
    // Despeckle is a gray filter; on a colour picture it would only take an
    // undo step and flag the picture as changed.
    if (c != 18) cmd.color = [c](QImage& picture) { ColorEngine->FilterImage(&picture, c); };
    return RunImageCommand(cmd, child);
}
