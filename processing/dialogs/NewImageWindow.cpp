#include "NewImageWindow.h"
#include "FilePath.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "Main.h"

std::string FolderOf(const TMDIChild* window) {
    if (!window) return {};
    return filepath::FolderPart(window->FileName);
}

TMDIChild* MakeResultWindow(std::unique_ptr<CCDFile> doc, const QImage* picture, char type, const std::string& name,
                            const TMDIChild* source) {
    auto* child = new TMDIChild(MainForm, std::move(doc), picture, type, false);
    child->FileName = FolderOf(source) + name;
    child->SaveAsFirst = true;
    MainForm->AddChild(child);
    return child;
}
