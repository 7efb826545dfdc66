#include "CommandFrame.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "CCDHistory.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "ImageEvent.h"
#include "Main.h"
#include "parallel.h"

#include <QAction>
#include <QImage>

#include <cstring>

namespace {

// One spare pixel buffer, reused from command to command: fresh memory is
// what a copy of a large frame costs most.
std::unique_ptr<vexm5::Image>& spareBuffer() {
    static std::unique_ptr<vexm5::Image> spare;
    return spare;
}

// Keeps a buffer for the next command unless it is so large that holding it
// would double the memory a big frame needs for good.
constexpr std::size_t kLargestSpare = std::size_t(256) << 20;
void keepSpare(std::unique_ptr<vexm5::Image> buffer) {
    if (buffer && buffer->sizeBytes() > kLargestSpare) buffer.reset();
    spareBuffer() = std::move(buffer);
}

std::unique_ptr<vexm5::Image> copyPixels(const vexm5::Image& src) {
    std::unique_ptr<vexm5::Image> dst = std::move(spareBuffer());
    if (!dst || dst->width() != src.width() || dst->height() != src.height() ||
        dst->channels() != src.channels() || dst->depth() != src.depth())
        dst = vexm5::clone(src);
    else {
        const std::uint8_t* s = src.data();
        std::uint8_t* d = dst->data();
        const std::size_t rb = src.rowBytes();
        vexm5::parallelRows(src.height(), [=](int b, int e) {
            std::memcpy(d + rb * static_cast<std::size_t>(b), s + rb * static_cast<std::size_t>(b),
                        rb * static_cast<std::size_t>(e - b));
        });
        dst->clearROI();
        dst->setBorderMode(src.borderMode(vexm5::SideTop), vexm5::SideAll, src.borderValue());
    }
    return dst;
}

// A gray document as it was before the command: pixels, cards, world
// coordinates and changed flag.
struct GrayBefore {
    std::unique_ptr<vexm5::Image> pixels;
    std::unique_ptr<CCDHeader> cards = std::make_unique<CCDHeader>();
    WorldCoordinates wcs;
    bool modified = false;

    explicit GrayBefore(const CCDFile& doc) {
        if (doc.data && doc.data->image) pixels = copyPixels(*doc.data->image);
        if (doc.header) {
            cards->Assign(*doc.header);
            modified = doc.header->modified;
        }
        wcs = doc.wcs;
    }

    // Puts the document back exactly as it was.
    void RestoreInto(CCDFile& doc) {
        if (pixels) {
            std::unique_ptr<vexm5::Image> changed = std::move(doc.data->image);
            doc.data->image = std::move(pixels);
            keepSpare(std::move(changed));
            doc.data->count = doc.data->Width() * doc.data->Height();
        }
        doc.header->Assign(*cards);
        doc.wcs = wcs;
        doc.UpdateHeader(modified); // statistics and stretch follow the restored pixels
    }

    // Stores this state as the window's undo level.
    void SaveAsUndo(TMDIChild& child, const QString& caption) {
        CCDFile before;
        before.data->image = std::move(pixels);
        before.header = std::move(cards);
        before.wcs = wcs;
        child.History->SaveState(&before, caption);
        keepSpare(std::move(before.data->image));
    }
};

void syncUndoActions(TMDIChild& child) {
    if (!MainForm || !child.History) return;
    if (QAction* a = MainForm->Action(QStringLiteral("EditUndo"))) a->setEnabled(child.History->canUndo);
    if (QAction* a = MainForm->Action(QStringLiteral("EditRedo"))) a->setEnabled(child.History->canRedo);
}

void runGray(const ImageCommand& cmd, TMDIChild& child) {
    CCDFile& doc = *child.File;
    GrayBefore before(doc);
    try {
        cmd.gray(doc);
        // Only once the engine has succeeded: a failed command keeps its cards.
        if (cmd.geometric) doc.ClearWCS();
    } catch (...) {
        before.RestoreInto(doc);
        child.RefreshImage(true);
        throw;
    }
    before.SaveAsUndo(child, cmd.caption);
}

void runColor(const ImageCommand& cmd, TMDIChild& child) {
    QImage& picture = child.Picture();
    // Shares the pixels until the engine writes: the engine's first write
    // detaches, so this stays the picture as it was.
    QImage before = picture;
    try {
        cmd.color(picture);
    } catch (...) {
        picture = before;
        child.RefreshImage(true);
        throw;
    }
    child.History->SaveColorState(before, cmd.caption);
}

} // namespace

bool RunImageCommand(const ImageCommand& cmd, TMDIChild* child) {
    if (!child && MainForm) child = MainForm->ActiveChild();
    if (!child || !child->File) return false;
    const bool gray = child->IsGray();
    if ((gray && !cmd.gray) || (!gray && !cmd.color)) return false;
    const QString caption = cmd.errorCaption.isEmpty() ? QStringLiteral("Error") : cmd.errorCaption;
    return RunGuarded(MainForm, caption, [&] {
        BusyCursor busy; // ends before the error box shows
        if (cmd.check) cmd.check();
        if (gray)
            runGray(cmd, *child);
        else
            runColor(cmd, *child);
        syncUndoActions(*child);
        child->SetModified(true);
        if (cmd.notifyBeforeRedraw) child->Notify(ieImageChanged, 0, 0);
        child->RefreshImage(true);
        if (!cmd.notifyBeforeRedraw) child->Notify(ieImageChanged, 0, 0);
    });
}
