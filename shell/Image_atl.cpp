#include "Image_atl.h"

#include "ChildWin.h"
#include "Document.h"
#include "Main.h"
#include "Settings.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

TMainForm& main() {
    if (!MainForm) throw Exception("The program's main window is not there.");
    return *MainForm;
}

void setFolder(QString& setting, const QString& path) {
    const QString folder = T_ApplicationImpl::FolderPart(path);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        throw EInvalidArg("The folder " + folder.toStdString() + " does not exist.");
    setting = folder;
}

} // namespace

QString T_ApplicationImpl::FolderPart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString T_ApplicationImpl::FullName() const { return QCoreApplication::applicationFilePath(); }
QString T_ApplicationImpl::Name() const { return QStringLiteral("Vexi Image"); }
bool T_ApplicationImpl::Visible() const { return main().isVisible(); }
void T_ApplicationImpl::SetVisible(bool visible) { main().setVisible(visible); }
QString T_ApplicationImpl::Caption() const { return main().windowTitle(); }
void T_ApplicationImpl::SetCaption(const QString& caption) { main().setWindowTitle(caption); }
QString T_ApplicationImpl::DefaultFilePath() const { return main().Settings.ImagePath; }
void T_ApplicationImpl::SetDefaultFilePath(const QString& path) { setFolder(main().Settings.ImagePath, path); }
QString T_ApplicationImpl::BadPixelMapsPath() const { return main().Settings.BadPixelMapsPath; }
void T_ApplicationImpl::SetBadPixelMapsPath(const QString& path) { setFolder(main().Settings.BadPixelMapsPath, path); }
// The frame's outer position, so a value read can be written back unchanged.
int T_ApplicationImpl::Left() const { return main().x(); }
int T_ApplicationImpl::Top() const { return main().y(); }
int T_ApplicationImpl::Width() const { return main().width(); }
int T_ApplicationImpl::Height() const { return main().height(); }
namespace {

// The largest side a client may give the frame: the desktop, at least 4096
// pixels; beyond it a window costs gigabytes of backing store for nothing.
int largestSide(const QWidget& w) {
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    const QSize desk = screen ? screen->virtualSize() : QSize();
    return std::min(QWIDGETSIZE_MAX, std::max({4096, desk.width(), desk.height()}));
}

// Positions stay far from the ends of int, so no geometry sum overflows.
int position(int v) { return std::clamp(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }

} // namespace

void T_ApplicationImpl::SetLeft(int v) { main().move(position(v), main().y()); }
void T_ApplicationImpl::SetTop(int v) { main().move(main().x(), position(v)); }
void T_ApplicationImpl::SetWidth(int v) { main().resize(std::min(v, largestSide(main())), main().height()); }
void T_ApplicationImpl::SetHeight(int v) { main().resize(main().width(), std::min(v, largestSide(main()))); }
void T_ApplicationImpl::Quit() { main().close(); }

// The same handlers as Edit > Undo and Edit > Redo; without an image window
// or a step to take they change nothing.
void T_ApplicationImpl::Undo() {
    if (TMDIChild* c = main().ActiveChild()) c->Undo();
}
void T_ApplicationImpl::Redo() {
    if (TMDIChild* c = main().ActiveChild()) c->Redo();
}

std::shared_ptr<TDocumentsImpl> T_ApplicationImpl::Documents() {
    if (!CachedDocuments) {
        CachedDocuments = std::make_shared<TDocumentsImpl>();
        CachedDocuments->Fill();
    }
    return CachedDocuments;
}
