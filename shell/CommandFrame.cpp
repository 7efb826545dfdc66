#include "CommandFrame.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "ImageEvent.h"
#include "Main.h"

#include <QImage>

bool RunImageCommand(const ImageCommand& cmd, TMDIChild* child) {
    if (!child && MainForm) child = MainForm->ActiveChild();
    if (!child) return false;
    const bool gray = child->IsGray();
    if ((gray && !cmd.gray) || (!gray && !cmd.color)) return false;
    return RunGuarded(MainForm, [&] {
        BusyCursor busy;
        if (cmd.check) cmd.check();
        child->SaveUndoState(cmd.caption);
        if (gray) {
            if (cmd.geometric) child->File->ClearWCS();
            cmd.gray(*child->File);
        } else {
            cmd.color(child->Picture());
        }
        child->SetModified(true);
        child->RefreshImage(true);
        child->Notify(ieImageChanged, 0, 0);
    });
}
