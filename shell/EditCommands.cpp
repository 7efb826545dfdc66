#include "EditCommands.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildFrame.h"
#include "ChildWin.h"
#include "Exception.h"
#include "FileOpen.h"
#include "MessageService.h"
#include "RGBImage.h"
#include "VexiImage.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace {

// What the window shows, cropped to its selection, goes to the clipboard: for
// a gray window that is the rendering, not the float pixels.
void copySelection(TMDIChild* child) {
    QImage copy = child->Picture().copy();
    ColorEngine->CropImage(&copy, &child->Selection);
    QApplication::clipboard()->setImage(copy);
}

// Crop, Cut and Copy need a selection with an area; an empty one (a drag of
// zero width) is refused before any snapshot, so Undo stays as it was.
void requireSelection(const TMDIChild* child) {
    const TRect& s = child->Selection;
    if (s.right <= s.left || s.bottom <= s.top) throw Exception("The selection is empty.");
}

// Flags, renders and reports a changed image.
void finishChange(TMDIChild* child) {
    child->SetModified(true);
    child->RefreshImage(true);
    child->Notify(ieImageChanged, 0, 0);
}

} // namespace

void DoCut() {
    TMDIChild* c = TChildFrame::Current()->ActiveChild();
    if (!c) return;
    requireSelection(c);
    c->SaveUndoState(QStringLiteral("Cut"));
    copySelection(c);
    if (c->IsGray())
        GrayEngine->FillRegion(c->File.get(), &c->Selection);
    else
        ColorEngine->FillRegion(&c->Picture(), &c->Selection);
    // A cut changes the image like every other command: flagged and
    // reported, so the window is never closed without the question.
    finishChange(c);
}

void DoCopy() {
    TMDIChild* c = TChildFrame::Current()->ActiveChild();
    if (!c) return;
    requireSelection(c);
    copySelection(c);
}

void DoPaste() {
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    if (!clip || clip->formats().isEmpty()) return;
    if (!clip->hasImage()) {
        MessageService::error(TChildFrame::CurrentWindow(), QStringLiteral("No supported data types in clipboard."));
        return;
    }
    TFileOpen open;
    open.Open("Paste");
}

void DoCrop() {
    TMDIChild* c = TChildFrame::Current()->ActiveChild();
    if (!c) return;
    requireSelection(c);
    BusyCursor busy;
    c->SaveUndoState(QStringLiteral("Crop"));
    if (c->IsGray())
        GrayEngine->CropImage(c->File.get(), &c->Selection);
    else
        ColorEngine->CropImage(&c->Picture(), &c->Selection);
    finishChange(c);
}

void DoFlip() {
    TMDIChild* c = TChildFrame::Current()->ActiveChild();
    if (!c) return;
    BusyCursor busy;
    if (c->IsGray())
        GrayEngine->FlipTopBottom(c->File.get());
    else
        ColorEngine->FlipTopBottom(&c->Picture());
    finishChange(c);
}

void DoMirror() {
    TMDIChild* c = TChildFrame::Current()->ActiveChild();
    if (!c) return;
    BusyCursor busy;
    if (c->IsGray())
        GrayEngine->FlipLeftRight(c->File.get());
    else
        ColorEngine->FlipLeftRight(&c->Picture());
    finishChange(c);
}
