#include "ColorSeparation.h"
#include "FilePath.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "FileOpen.h"
#include "Main.h"
#include "MessageService.h"
#include "NewImageWindow.h"
#include "RGBImage.h"

#include <QImage>

#include <array>
#include <memory>
#include <string>

namespace {

using Split = void (RGBImage::*)(QImage*, CCDFile*, CCDFile*, CCDFile*);

// The file name without its folder and last extension.
std::string baseName(const std::string& fileName) {
    return filepath::ReplaceExtension(filepath::FilePart(fileName), "");
}

void separate(Split split, const std::array<const char*, 3>& suffixes) {
    TMDIChild* source = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!source) return;
    if (source->IsGray()) {
        MessageService::error(source, QStringLiteral("Separate colors only supported for RGB images."));
        return;
    }
    std::array<std::unique_ptr<CCDFile>, 3> docs;
    for (auto& d : docs) d = std::make_unique<CCDFile>();
    (ColorEngine->*split)(&source->Picture(), docs[0].get(), docs[1].get(), docs[2].get());
    const std::string base = baseName(source->FileName);
    std::array<TMDIChild*, 3> windows{};
    for (int i = 0; i < 3; ++i) {
        const std::string name = base + suffixes[static_cast<std::size_t>(i)];
        docs[static_cast<std::size_t>(i)]->header->SetString("FILENAME", name, "");
        windows[static_cast<std::size_t>(i)] =
            MakeResultWindow(std::move(docs[static_cast<std::size_t>(i)]), nullptr, dtFITS, name, source);
        // The full range of the data; set once the window exists, since a
        // new window gives its document the preferences' display stretch.
        windows[static_cast<std::size_t>(i)]->File->data->SetStretch(6, 0.0f, 100.0f);
    }
    for (TMDIChild* w : windows) w->RefreshImage(true);
    for (TMDIChild* w : windows) w->SetModified(true);
    for (TMDIChild* w : windows) w->Notify(ieNewImage, 0, 0);
}

} // namespace

void SeparateRGB() { separate(&RGBImage::SplitRGB, {"-R.fit", "-G.fit", "-B.fit"}); }
void SeparateHLS() { separate(&RGBImage::SplitHLS, {"-H.fit", "-L.fit", "-S.fit"}); }
void SeparateHSV() { separate(&RGBImage::SplitHSV, {"-H.fit", "-S.fit", "-V.fit"}); }
void SeparateCMY() { separate(&RGBImage::SplitCMY, {"-C.fit", "-M.fit", "-Y.fit"}); }
