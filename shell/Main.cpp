#include "Main.h"

#include "ActionTable.h"
#include "BusyCursor.h"
#include "CCDFile.h"
#include "CCDHistory.h"
#include "CCDRender.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "CommandGuard.h"
#include "DocumentFiles.h"
#include "EngineBuffers.h"
#include "EditCommands.h"
#include "FileDialogService.h"
#include "FileOpen.h"
#include "FilePath.h"
#include "FileSaveDlg.h"
#include "ImageScrollBox.h"
#include "ImageViewerToolbar.h"
#include "MessageService.h"
#include "PictogramIcon.h"
#include "ModalService.h"
#include "PrintSetupDlg.h"
#include "RGBImage.h"
#include "ScanService.h"
#include "Scanner.h"
#include "SharedPrinter.h"
#include "StatusPanels.h"
#include "VexiImage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLayout>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cstring>

TMainForm* MainForm = nullptr;
CCDRender* Renderer = nullptr;

namespace {

// The hint of an action: its caption without the access-key marks and dots.
QString plainCaption(const QString& caption) {
    QString s = caption;
    s.remove(QLatin1Char('&'));
    if (s.endsWith(QLatin1String("..."))) s.chop(3);
    return s;
}

// The built-in commands: one row an action and the frame's handler it runs.
struct BuiltinRow {
    const char* action;
    void (TMainForm::*run)();
};

const BuiltinRow kBuiltins[] = {
    {"FileOpen", &TMainForm::FileOpenExecute},
    {"FileSave", &TMainForm::FileSaveExecute},
    {"FileSaveAs", &TMainForm::FileSaveAsExecute},
    {"FileSaveCopyAs", &TMainForm::FileSaveCopyAsExecute},
    {"FilePrintSetup", &TMainForm::FilePrintSetupExecute},
    {"FileProperties", &TMainForm::FilePropertiesExecute},
    {"FileExit", &TMainForm::FileExitExecute},
    {"EditUndo", &TMainForm::EditUndoExecute},
    {"EditRedo", &TMainForm::EditRedoExecute},
    {"ViewZoomIn", &TMainForm::ViewZoomInExecute},
    {"ViewZoomOut", &TMainForm::ViewZoomOutExecute},
    {"ViewDragCursor", &TMainForm::ViewDragCursorExecute},
    {"SelectSource", &TMainForm::SelectSourceExecute},
    {"CaptureImage", &TMainForm::CaptureImageExecute},
    {"ColorInvert", &TMainForm::ColorInvertExecute},
    {"WindowFitToImage", &TMainForm::WindowFitToImageExecute},
    {"WindowDuplicate", &TMainForm::WindowDuplicateExecute},
    {"WindowCascade", &TMainForm::WindowCascadeExecute},
    {"WindowTileHorizontal", &TMainForm::WindowTileHorizontalExecute},
    {"WindowTileVertical", &TMainForm::WindowTileVerticalExecute},
    {"WindowMinimizeAll", &TMainForm::WindowMinimizeAllExecute},
    {"WindowArrangeAll", &TMainForm::WindowArrangeAllExecute},
    {"WindowCloseAll", &TMainForm::WindowCloseAllExecute},
    {"HelpContents", &TMainForm::HelpContentsExecute},
};

// The Edit menu's image commands live in their own unit.
struct FreeRow {
    const char* action;
    void (*run)();
};

const FreeRow kEditRows[] = {
    {"EditCut", DoCut},   {"EditCopy", DoCopy}, {"EditPasteAsNewImage", DoPaste},
    {"EditCrop", DoCrop}, {"EditFlip", DoFlip}, {"EditMirror", DoMirror},
};

// The zoom levels; 0 fits the image to the window.
struct ZoomRow {
    const char* action;
    float percent;
};

const ZoomRow kZooms[] = {
    {"ViewZoomLevel10", 10},   {"ViewZoomLevel25", 25},   {"ViewZoomLevel50", 50}, {"ViewZoomLevel100", 100},
    {"ViewZoomLevel200", 200}, {"ViewZoomLevel400", 400}, {"ViewZoomLevel800", 800}, {"ViewFitToWindow", 0},
};

// Every toolbar action's pictogram, drawn for its command (resources/icons).
struct IconRow {
    const char* action;
    const char* icon;
};

const IconRow kIcons[] = {
    {"FileNew", "new"},
    {"FileOpen", "open"},
    {"FileSave", "save"},
    {"FileProjects", "projects"},
    {"FilePrint", "print"},
    {"EditUndo", "undo"},
    {"EditRedo", "redo"},
    {"EditCut", "cut"},
    {"EditCopy", "copy"},
    {"EditPasteAsNewImage", "paste"},
    {"ViewZoomIn", "zoom-in"},
    {"ViewZoomOut", "zoom-out"},
    {"ViewFullScreen", "full-screen"},
    {"ViewMagnifier", "magnifier"},
    {"EditCrop", "crop"},
    {"EditFlip", "flip"},
    {"EditMirror", "mirror"},
    {"EditFITSHeader", "fits-header"},
    {"EditPixels", "edit-pixels"},
    {"ProcessResize", "resize"},
    {"ProcessRotate", "rotate"},
    {"ProcessShift", "shift"},
    {"ViewAdjustDisplay", "adjust-display"},
    {"HelpContents", "help"},
};

// The window arrangement commands work whenever there are windows to arrange.
constexpr const char* kArrangeActions[] = {"WindowCascade", "WindowTileHorizontal", "WindowTileVertical",
                                           "WindowMinimizeAll", "WindowArrangeAll"};

// Cascade step of new windows: about one title bar.
constexpr int kCascadeStep = 28;

// The n-th place of the cascade: n steps down from the top left of the
// workspace, the window capped to the room left there. The cascade starts
// again at the top left only when that room is smaller than the window and
// than half the workspace, so windows too large for the workspace still take
// their own places instead of all landing on the first.
QRect cascadeSlot(int& n, const QSize& area, const QSize& wanted) {
    const QSize size = wanted.boundedTo(area);
    QSize room = area - QSize(n * kCascadeStep, n * kCascadeStep);
    const bool fits = size.width() <= room.width() && size.height() <= room.height();
    const bool roomy = 2 * room.width() >= area.width() && 2 * room.height() >= area.height();
    if (!fits && !roomy) {
        n = 0;
        room = area;
    }
    const QRect slot(QPoint(n * kCascadeStep, n * kCascadeStep), size.boundedTo(room));
    ++n;
    return slot;
}

} // namespace

// A toolbar pictogram of the resources by name. Outside the unnamed
// namespace: the resource initialiser is declared where it is used.
static QIcon pictogram(const char* name) {
    Q_INIT_RESOURCE(vexi);
    return PictogramIcon(QStringLiteral(":/vexi/icons/") + QString::fromUtf8(name) + QStringLiteral(".svg"));
}

QIcon ProgramIcon() {
    Q_INIT_RESOURCE(vexi);
    return QIcon(QStringLiteral(":/vexi/vexi-image.png"));
}

TMainForm::TMainForm(QWidget* parent) : TToolForm<QMainWindow>(parent) {
    // Every window of the program, the image windows among them, shows the
    // program's own icon.
    QApplication::setWindowIcon(ProgramIcon());
    setWindowIcon(QApplication::windowIcon());
    MainForm = this;
    setCurrent(this);
    setObjectName(QStringLiteral("MainForm"));
    SetHelpContext(HelpContextId);
    setWindowTitle(QStringLiteral("Vexi Image"));
    FormCreate();
}

TMainForm::~TMainForm() {
    // Free the listener list, then the engines and the renderer.
    events_.Clear();
    delete GrayEngine;
    GrayEngine = nullptr;
    delete ColorEngine;
    ColorEngine = nullptr;
    delete Renderer;
    Renderer = nullptr;
    TFileOpen::SetScanFunction(nullptr);
    delete Scanner;
    Scanner = nullptr;
    if (MainForm == this) MainForm = nullptr;
    // The services stop reaching the frame together with MainForm, before
    // the members they would call go.
    if (Current() == this) setCurrent(nullptr);
}

void TMainForm::FormCreate() {
    LoadSettings();
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(Settings.ProductName);

    RegisterToolForm(this, OwnMask);
    GrayEngine = new VexiImage();
    ColorEngine = new RGBImage();
    Renderer = new CCDRender();
    Scanner = new TScanner();
    TFileOpen::SetScanFunction(ScanWithGlobalScanner);

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setBackground(palette().brush(QPalette::Dark));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::subWindowActivated);

    createActions();
    createMenus();
    createToolbars();
    StatusPanels = std::make_unique<TStatusPanels>(statusBar());
    connectHandlers();
    applyFirstSize();
    SetPlacementSection(QStringLiteral("Windows\\Main"));

    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::ScheduleUpdateActions);
    ScheduleUpdateActions();
}

// Without a stored placement the window opens large enough for the whole
// toolbar row (or two thirds of the screen, whichever is larger) and centred.
void TMainForm::applyFirstSize() {
    QSize size(790, 653);
    const QScreen* screen = QGuiApplication::primaryScreen();
    int toolbarWidth = 0;
    for (QToolBar* t : {StandardToolbar, EditToolbar}) toolbarWidth += t->sizeHint().width();
    size.setWidth(std::max(size.width(), toolbarWidth + 40));
    if (screen) {
        const QRect avail = screen->availableGeometry();
        size = size.expandedTo(QSize(avail.width() * 2 / 3, avail.height() * 2 / 3)).boundedTo(avail.size());
        resize(size);
        move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
    } else {
        resize(size);
    }
}

// ---------------------------------------------------------------- actions

void TMainForm::createActions() {
    auto make = [this](const ActionDef& def, QStringList& order) {
        auto* a = new QAction(QString::fromUtf8(def.caption), this);
        a->setObjectName(QString::fromUtf8(def.name));
        if (*def.shortcut) a->setShortcut(QKeySequence(QString::fromUtf8(def.shortcut)));
        QString hint = *def.hint ? QString::fromUtf8(def.hint) : plainCaption(a->text());
        a->setToolTip(hint);
        a->setStatusTip(hint);
        a->setProperty("category", QString::fromUtf8(def.category));
        a->setEnabled(false);
        actions_.insert(a->objectName(), a);
        tags_.insert(a->objectName(), def.tag);
        order << a->objectName();
        connect(a, &QAction::triggered, this, [this, name = a->objectName()] {
            auto it = handlers_.find(name);
            if (it != handlers_.end()) RunGuarded(this, *it);
        });
    };
    for (const ActionDef& s : MainActionDefs()) make(s, mainOrder_);
    for (const ActionDef& s : FilterActionDefs()) make(s, filterOrder_);
    Action("ViewDragCursor")->setCheckable(true);
    for (const IconRow& i : kIcons) Action(QString::fromUtf8(i.action))->setIcon(pictogram(i.icon));
}

QAction* TMainForm::Action(const QString& name) const {
    QAction* a = actions_.value(name);
    Q_ASSERT_X(a, "TMainForm::Action", qPrintable(name));
    return a;
}

void TMainForm::SetHandler(const QString& name, std::function<void()> handler) {
    handlers_.insert(name, std::move(handler));
    ScheduleUpdateActions();
}

void TMainForm::connectHandlers() {
    for (const BuiltinRow& r : kBuiltins) SetHandler(QString::fromUtf8(r.action), [this, run = r.run] { (this->*run)(); });
    for (const FreeRow& r : kEditRows) SetHandler(QString::fromUtf8(r.action), r.run);
    for (const ZoomRow& r : kZooms) {
        const float percent = r.percent;
        SetHandler(QString::fromUtf8(r.action), [this, percent] {
            if (TMDIChild* c = ActiveChild()) {
                c->SetZoom(percent);
                c->Notify(ieButtonUp, 0, 0);
            }
        });
    }
}

// Fills a menu or toolbar from its layout; submenus are remembered by caption.
void TMainForm::fillLayout(QWidget* target, const LayoutDef& part) {
    std::vector<QWidget*> stack{target};
    for (const char* entry : part.entries) {
        QWidget* w = stack.back();
        auto* menu = qobject_cast<QMenu*>(w);
        auto* bar = qobject_cast<QToolBar*>(w);
        if (std::strcmp(entry, "|") == 0) {
            menu ? (void)menu->addSeparator() : (void)bar->addSeparator();
        } else if (entry[0] == '>') {
            const QString caption = QString::fromUtf8(entry + 1);
            QMenu* sub = menu->addMenu(caption);
            submenus_.insert(caption, sub);
            stack.push_back(sub);
        } else if (entry[0] == '<') {
            stack.pop_back();
        } else if (entry[0] == '#') {
            const QString slot = QString::fromUtf8(entry + 1);
            if (slot == QLatin1String("RecentFiles")) {
                fileMenu_ = menu;
                recentAnchor_ = menu->addSeparator();
            } else if (slot == QLatin1String("WindowList")) {
                windowListAnchor_ = menu->addSeparator();
            } else if (slot == QLatin1String("StatusBar")) {
                statusBarItem_ = menu->addAction(QStringLiteral("Status Bar"));
                statusBarItem_->setObjectName(QStringLiteral("ViewStatusBar"));
                statusBarItem_->setCheckable(true);
                statusBarItem_->setChecked(true);
                connect(statusBarItem_, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
            } else if (slot == QLatin1String("Toolbars")) {
                toolbarsMenu_ = menu->addMenu(QStringLiteral("Toolbars"));
                toolbarsMenu_->setObjectName(QStringLiteral("ViewToolbars"));
            } else if (slot == QLatin1String("CustomFilter")) {
                // Bound by the idle pass to the gray or the colour custom filter.
                customFilterItem_ = menu->addAction(QStringLiteral("Custom Filter..."));
                customFilterItem_->setObjectName(QStringLiteral("CustomFilterItem"));
                customFilterItem_->setEnabled(false);
                connect(customFilterItem_, &QAction::triggered, this, [this] {
                    const QString bound = customFilterItem_->property("bound").toString();
                    if (!bound.isEmpty()) Action(bound)->trigger();
                });
            } else if (slot == QLatin1String("ZoomLevelButton")) {
                auto* zoomButton = new QToolButton(bar);
                zoomButton->setObjectName(QStringLiteral("ZoomLevelButton"));
                zoomButton->setText(QStringLiteral("Zoom Level"));
                zoomButton->setToolTip(QStringLiteral("Zoom Level"));
                zoomButton->setIcon(pictogram("zoom-level"));
                zoomButton->setMenu(ZoomPopup);
                zoomButton->setPopupMode(QToolButton::InstantPopup);
                bar->addWidget(zoomButton);
            }
        } else {
            QAction* a = Action(QString::fromUtf8(entry));
            menu ? menu->addAction(a) : bar->addAction(a);
        }
    }
}

void TMainForm::createMenus() {
    QMenuBar* bar = menuBar();
    for (const LayoutDef& part : MenuBarLayout()) {
        QMenu* m = bar->addMenu(QString::fromUtf8(part.caption));
        m->setObjectName(QString::fromUtf8(part.objectName));
        if (std::strcmp(part.objectName, "WindowMenu") == 0) windowMenu_ = m;
        fillLayout(m, part);
    }
    connect(windowMenu_, &QMenu::aboutToShow, this, &TMainForm::rebuildWindowMenu);
    rebuildRecentFiles();
    rebuildWindowMenu();

    ZoomPopup = new QMenu(this);
    ZoomPopup->setObjectName(QString::fromUtf8(ZoomPopupLayout().objectName));
    fillLayout(ZoomPopup, ZoomPopupLayout());

    for (QMenu* m : bar->findChildren<QMenu*>())
        connect(m, &QMenu::aboutToShow, this, &TMainForm::ScheduleUpdateActions);
}

void TMainForm::createToolbars() {
    for (const LayoutDef& part : ToolbarLayout()) {
        QToolBar* t = addToolBar(QString::fromUtf8(part.caption));
        t->setObjectName(QString::fromUtf8(part.objectName));
        fillLayout(t, part);
        if (toolbarsMenu_) toolbarsMenu_->addAction(t->toggleViewAction());
        if (part.objectName == std::string("Standard")) StandardToolbar = t;
        if (part.objectName == std::string("Edit")) EditToolbar = t;
    }
    addToolBarBreak();
    ImageViewerToolbar = new TImageViewerToolbar(this, Action("ViewAdjustDisplay"), [this] { return ActiveChild(); });
    addToolBar(ImageViewerToolbar);
}

void TMainForm::rebuildWindowMenu() {
    for (QAction* a : windowListActions_) {
        windowMenu_->removeAction(a);
        a->deleteLater();
    }
    windowListActions_.clear();
    // The list goes between the separator of its slot and the next entry;
    // without windows the two separators collapse into one.
    const QList<QAction*> entries = windowMenu_->actions();
    const auto at = entries.indexOf(windowListAnchor_);
    QAction* before = at >= 0 && at + 1 < entries.size() ? entries[at + 1] : nullptr;
    TMDIChild* active = ActiveChild();
    int n = 1;
    for (TMDIChild* c : Children()) {
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(n++).arg(c->windowTitle()), windowMenu_);
        a->setCheckable(true);
        a->setChecked(c == active);
        connect(a, &QAction::triggered, this, [this, c] { MdiArea->setActiveSubWindow(c); });
        windowMenu_->insertAction(before, a);
        windowListActions_ << a;
    }
}

void TMainForm::rebuildRecentFiles() {
    for (QAction* a : recentActions_) {
        fileMenu_->removeAction(a);
        a->deleteLater();
    }
    recentActions_.clear();
    // The entries go between the two separators before Exit.
    const QStringList items = Settings.FileHistory.Items();
    int n = 1;
    for (const QString& f : items) {
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(n).arg(f), fileMenu_);
        a->setObjectName(QStringLiteral("MRU%1").arg(n++));
        connect(a, &QAction::triggered, this, [this, f] { RunGuarded(this, [&] { OpenFiles({f}); }); });
        fileMenu_->insertAction(recentAnchor_, a);
        recentActions_ << a;
    }
}

// ---------------------------------------------------------------- commands

void TMainForm::FileOpenExecute() {
    const QStringList files = FileDialogService::openFiles(this, QStringLiteral("Open"), Settings.ImagePath,
                                                           TFileOpen::GetFilterList());
    if (files.isEmpty()) return;
    OpenFiles(files);
    const QString last = files.back();
    Settings.ImagePath = last.left(last.lastIndexOf(QLatin1Char('/')) + 1);
}

void TMainForm::OpenFiles(const QStringList& files) {
    TFileOpen open;
    for (const QString& f : files) {
        // A file that failed to open does not become a recent file.
        if (open.Open(f.toStdString())) Settings.FileHistory.Add(f);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    rebuildRecentFiles();
}

void TMainForm::FileSaveExecute() {
    TMDIChild* c = ActiveChild();
    if (!c) return;
    // Windows without a file we can write back under its name (pasted and
    // scanned pictures, the read-only kinds, 16-bit TIFF) go through Save As.
    if (c->FileName.empty() || c->SaveAsFirst || !docfiles::SavesInPlace(c->ImageType)) {
        SaveAs(c);
        return;
    }
    const docfiles::SaveOptions options = docfiles::InPlaceOptions(c->ImageType, c->FileName);
    const std::string target = docfiles::TargetFileName(options, c->FileName);
    BusyCursor busy;
    const bool written = c->IsGray() ? docfiles::SaveGray(*c->File, target, options, *Renderer)
                                     : docfiles::SaveColor(c->Picture(), target, options);
    if (!written) return;
    Settings.ImagePath = QString::fromStdString(filepath::FolderPart(target));
    c->SetModified(false);
    if (target != c->FileName) {
        // The writer gives its own extension (m31.fits is written as
        // m31.fit): the window follows the file that now holds its image.
        c->File->header->SetString("FILENAME", target, "");
        c->SetModified(false);
        c->FileName = target;
        c->setWindowTitle(UniqueCaption(c));
    }
}

void TMainForm::FileSaveAsExecute() {
    if (TMDIChild* c = ActiveChild()) SaveAs(c);
}

void TMainForm::SaveAs(TMDIChild* child) {
    TFileSaveDlg dlg(this, &Settings);
    dlg.Prepare(3, child->ImageType, child->FileName);
    if (ModalService::exec(&dlg) != QDialog::Accepted) return;
    const bool written = child->IsGray() ? dlg.SaveGray(3, child->File.get(), "")
                                         : dlg.SaveColor(3, child->Picture(), "");
    if (!written) return;
    child->File->header->SetString("FILENAME", dlg.ChosenFileName, "");
    child->SetModified(false);
    child->FileName = dlg.ChosenFileName;
    child->SaveAsFirst = false;
    child->ImageType = dlg.ChosenType;
    ImageEvent_t e;
    e.Code = ieImageChanged;
    e.Child = child;
    ImageNotify(e);
}

void TMainForm::FileSaveCopyAsExecute() {
    TMDIChild* c = ActiveChild();
    if (!c) return;
    TFileSaveDlg dlg(this, &Settings);
    dlg.Prepare(4, c->ImageType, c->FileName);
    if (ModalService::exec(&dlg) != QDialog::Accepted) return;
    if (c->IsGray())
        dlg.SaveGray(4, c->File.get(), "");
    else
        dlg.SaveColor(4, c->Picture(), "");
}

bool TMainForm::CloseAllChildren() {
    const QList<TMDIChild*> list = Children();
    // Every question is asked before any window closes, so Cancel (or a
    // Save As given up) leaves all of them open.
    enum class All { Ask, Save, Discard } all = All::Ask;
    QList<QPointer<TMDIChild>> save, discard;
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
        TMDIChild* c = list[i];
        if (!c->File || !c->Modified()) continue;
        if (all == All::Ask) {
            // The window a question is about is brought forward first.
            MdiArea->setActiveSubWindow(c);
            switch (c->AskSaveChanges(TMDIChild::Series::OneOfMany)) {
            case MessageService::Answer::YesToAll: all = All::Save; [[fallthrough]];
            case MessageService::Answer::Yes: save << c; continue;
            case MessageService::Answer::NoToAll: all = All::Discard; [[fallthrough]];
            case MessageService::Answer::No: discard << c; continue;
            default: return false;
            }
        }
        (all == All::Save ? save : discard) << c;
    }
    for (const QPointer<TMDIChild>& c : save) {
        if (!c) continue;
        MdiArea->setActiveSubWindow(c);
        SaveAs(c);
        if (c && c->Modified()) return false;
    }
    for (const QPointer<TMDIChild>& c : discard)
        if (c) c->SetModified(false);
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
        TMDIChild* c = list[i];
        if (Children().contains(c) && !c->close()) return false;
    }
    ScheduleUpdateActions();
    return true;
}

void TMainForm::FileExitExecute() { close(); }

void TMainForm::FilePropertiesExecute() {
    TMDIChild* c = ActiveChild();
    if (!c) return;
    const QString path = QString::fromStdString(c->FileName);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return; // pasted and scanned images have no file
    // The desktop's file manager shows its own properties sheet; without one
    // a short summary of the file stands in for it.
    QDBusInterface fm(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                      QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::sessionBus());
    if (fm.isValid()) {
        const QDBusMessage reply = fm.call(QStringLiteral("ShowItemProperties"),
                                           QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()},
                                           QString());
        if (reply.type() != QDBusMessage::ErrorMessage) return;
    }
    MessageService::information(
        this,
        QStringLiteral("%1\n\nFolder: %2\nSize: %3 bytes\nModified: %4")
            .arg(info.fileName(), info.absolutePath(), QString::number(info.size()),
                 QLocale::c().toString(info.lastModified(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
        QStringLiteral("Properties"));
}

QPrinter* TMainForm::Printer() const { return &SharedPrinter(); }

void TMainForm::FilePrintSetupExecute() {
    TPrintSetupDlg dialog(this, SharedPrinter());
    ModalService::exec(&dialog);
}

void TMainForm::ViewZoomInExecute() {
    TMDIChild* c = ActiveChild();
    if (!c) return;
    const double z = c->Image->Zoom();
    if (z <= 800.0) c->Image->setZoom(z + 10.0);
    c->Notify(ieButtonUp, 0, 0);
}

void TMainForm::ViewZoomOutExecute() {
    TMDIChild* c = ActiveChild();
    if (!c) return;
    const double z = c->Image->Zoom();
    if (z >= 10.0) c->Image->setZoom(z - 10.0);
    c->Notify(ieButtonUp, 0, 0);
}

void TMainForm::ColorInvertExecute() {
    ImageCommand cmd;
    cmd.caption = QStringLiteral("Invert Colors");
    cmd.color = [](QImage& picture) { ColorEngine->Invert(&picture); };
    RunImageCommand(cmd);
}

void TMainForm::ViewDragCursorExecute() {
    // Without a window there is no mode to change, and the check mark stays
    // as it was (the menu has flipped it already).
    TMDIChild* c = ActiveChild();
    QAction* drag = Action("ViewDragCursor");
    if (!c) {
        drag->setChecked(!drag->isChecked());
        return;
    }
    c->ToggleDragCursor();
}

void TMainForm::EditUndoExecute() {
    if (TMDIChild* c = ActiveChild()) c->Undo();
}

void TMainForm::EditRedoExecute() {
    if (TMDIChild* c = ActiveChild()) c->Redo();
}

void TMainForm::WindowCloseAllExecute() { CloseAllChildren(); }

void TMainForm::WindowCascadeExecute() {
    // Each window keeps its size where the room left at its place allows;
    // the positions step down from the top left.
    const QSize area = MdiArea->viewport()->size();
    int i = 0;
    for (QMdiSubWindow* w : MdiArea->subWindowList(QMdiArea::StackingOrder)) {
        if (w->isMinimized()) continue;
        w->showNormal();
        w->setGeometry(cascadeSlot(i, area, w->size()));
    }
}

void TMainForm::WindowTileHorizontalExecute() {
    // Windows stacked one above the other, each the area's full width.
    const QList<QMdiSubWindow*> list = MdiArea->subWindowList();
    if (list.isEmpty()) return;
    const QSize area = MdiArea->viewport()->size();
    const int h = area.height() / static_cast<int>(list.size());
    for (int i = 0; i < list.size(); ++i) {
        list[i]->showNormal();
        list[i]->setGeometry(0, i * h, area.width(), h);
    }
}

void TMainForm::WindowTileVerticalExecute() { MdiArea->tileSubWindows(); }

void TMainForm::WindowMinimizeAllExecute() {
    for (QMdiSubWindow* w : MdiArea->subWindowList()) w->showMinimized();
}

void TMainForm::WindowArrangeAllExecute() {
    int x = 0;
    const int y = MdiArea->viewport()->height();
    for (QMdiSubWindow* w : MdiArea->subWindowList())
        if (w->isMinimized()) {
            w->move(x, y - w->height());
            x += w->width();
        }
}

void TMainForm::WindowFitToImageExecute() {
    if (TMDIChild* c = ActiveChild()) c->FitToImage();
}

void TMainForm::WindowDuplicateExecute() {
    TFileOpen open;
    open.Duplicate();
}

void TMainForm::HelpContentsExecute() {
    // F1 inside an image window asks for that window's topic.
    TMDIChild* c = ActiveChild();
    if (c && c->isAncestorOf(QApplication::focusWidget()))
        c->ShowFormHelp();
    else
        ShowHelpIndex();
}

void TMainForm::SelectSourceExecute() { SelectSourceWithGlobalScanner(this); }

void TMainForm::CaptureImageExecute() {
    if (Scanner && Scanner->IsConfigured()) {
        TFileOpen open;
        open.Open("Scan");
    } else {
        MessageService::error(this, QStringLiteral("No configured or supported TWAIN devices found."));
    }
}

// ---------------------------------------------------------------- listeners

void TMainForm::setUndoCaptions(TMDIChild* child) {
    // Without a window the commands carry their bare captions.
    const QString undo = child ? QStringLiteral("Undo ") + child->History->undoCaption : QStringLiteral("Undo");
    const QString redo = child ? QStringLiteral("Redo ") + child->History->redoCaption : QStringLiteral("Redo");
    Action("EditUndo")->setText(undo);
    Action("EditUndo")->setToolTip(undo);
    Action("EditRedo")->setText(redo);
    Action("EditRedo")->setToolTip(redo);
}

void TMainForm::updateUndoActions(TMDIChild* child) {
    const bool has = child && child->History;
    setUndoCaptions(has ? child : nullptr);
    Action("EditUndo")->setEnabled(has && child->History->canUndo);
    Action("EditRedo")->setEnabled(has && child->History->canRedo);
}

const CCDRender* TMainForm::DisplayRenderer() const { return Renderer; }

void TMainForm::UndoStateChanged(TMDIChild* child) {
    // Undo and Redo follow the active window's store only.
    if (child == ActiveChild()) updateUndoActions(child);
}

void TMainForm::ImageNotify(ImageEvent_t event) {
    TMDIChild* child = event.Child;
    const std::uint16_t code = event.Code;
    if (child && child->File && child->IsGray() &&
        (code == ieNewImage || code == ieFileOpened || code == ieImageChanged || code == ieActivated))
        ImageViewerToolbar->Reload(child);
    switch (code) {
    case ieNewImage:
    case ieFileOpened:
        if (child) {
            child->setWindowTitle(UniqueCaption(child));
            // A new window is named only now: it widens so its caption reads
            // whole, where the workspace has the room.
            child->WidenForCaption();
            if (child == ActiveChild() && child->File) StatusPanels->ShowRegion(child->Selection);
        }
        break;
    case ieImageChanged:
        if (child && child->History) {
            setUndoCaptions(child);
            child->setWindowTitle(UniqueCaption(child));
        }
        if (child && child == ActiveChild() && child->File) StatusPanels->ShowRegion(child->Selection);
        break;
    case ieActivated:
        if (child && child->History) {
            updateUndoActions(child);
            // The panels show the new window: its zoom and region now, the
            // cursor once the pointer moves over it.
            StatusPanels->Clear();
            StatusPanels->ShowRegion(child->Selection);
        }
        break;
    case ieMouseMove:
    case ieButtonUp:
        if (!child || !child->File || !statusBar()->isVisible()) break;
        if (child->IsGray()) {
            UpdateStatusGray(event.X, event.Y, child->File->data->GetPixel(event.X, event.Y), child->Image->Zoom(),
                             child->Selection);
        } else {
            const QImage& pic = child->Picture();
            int r = 0, g = 0, b = 0;
            if (pic.valid(event.X, event.Y)) {
                const uchar* p = pic.constScanLine(event.Y) + 3 * event.X;
                b = p[0];
                g = p[1];
                r = p[2];
            }
            UpdateStatusColor(event.X, event.Y, r, g, b, child->Image->Zoom(), child->Selection);
        }
        break;
    case ieClosing:
        // The last window's values do not outlive it.
        if (Children().size() <= 1) {
            StatusPanels->Clear();
            updateUndoActions(nullptr);
            // Nor do the engines' scratch buffers.
            enginebuffers::ReleaseAll();
        }
        break;
    default:
        break;
    }
    ScheduleUpdateActions();
}

void TMainForm::ReloadImageViewerToolbar(TMDIChild* child) { ImageViewerToolbar->Reload(child); }

QString TMainForm::RegionText(const TRect& selection) { return TStatusPanels::RegionText(selection); }

void TMainForm::UpdateStatusGray(int x, int y, float value, double zoom, const TRect& selection) {
    StatusPanels->ShowGray(x, y, value, zoom, selection);
}

void TMainForm::UpdateStatusColor(int x, int y, int red, int green, int blue, double zoom, const TRect& selection) {
    StatusPanels->ShowColor(x, y, red, green, blue, zoom, selection);
}

QString TMainForm::UniqueCaption(TMDIChild* child) const {
    QString name = filepath::FilePart(QString::fromStdString(child->FileName));
    // A window made by an operation has no file of its own until Save As.
    if (name.isEmpty()) name = QStringLiteral("Untitled");
    QString candidate = name;
    int n = 1;
    const QList<TMDIChild*> list = Children();
    bool clash = true;
    while (clash) {
        clash = false;
        for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
            if (list[i] == child) continue;
            if (list[i]->windowTitle() == candidate) {
                candidate = name + QLatin1Char(':') + QString::number(n++);
                clash = true;
                break;
            }
        }
    }
    return candidate;
}

// ---------------------------------------------------------------- idle pass

void TMainForm::ScheduleUpdateActions() {
    if (updatePending_) return;
    updatePending_ = true;
    QTimer::singleShot(0, this, [this] { UpdateActions(); });
}

void TMainForm::UpdateActions() {
    updatePending_ = false;
    int state = 0;
    TMDIChild* active = ActiveChild();
    const QList<TMDIChild*> children = Children();
    if (active) state |= active->IsGray() ? 4 : 8;
    for (TMDIChild* c : children) state |= c->IsGray() ? 1 : 2;
    lastState_ = state;

    auto apply = [&](const QStringList& order) {
        for (const QString& name : order) {
            const int tag = tags_.value(name);
            if (tag == -1) continue;
            QAction* a = actions_.value(name);
            const bool available = handlers_.contains(name);
            a->setEnabled(available && (tag == 0 || (tag & state) != 0));
        }
    };
    apply(mainOrder_);
    apply(filterOrder_);
    for (const char* n : kArrangeActions) Action(n)->setEnabled(!children.isEmpty());
    if (!active) updateUndoActions(nullptr);

    ImageViewerToolbar->setVisible(active && active->IsGray());

    const QMimeData* clip = QApplication::clipboard()->mimeData();
    if (clip && !clip->formats().isEmpty())
        Action("EditPasteAsNewImage")->setEnabled(HasHandler("EditPasteAsNewImage") && clip->hasImage());

    // The custom filter item follows the active window's kind; with none it
    // is off like the two commands it stands for.
    QString bound;
    if (active)
        bound = active->IsGray() ? QStringLiteral("ProcessCustomCCDFilter") : QStringLiteral("ProcessCustomRGBFilter");
    customFilterItem_->setProperty("bound", bound);
    customFilterItem_->setEnabled(!bound.isEmpty() && Action(bound)->isEnabled());
    if (QMenu* m = submenus_.value(QStringLiteral("Separate Colors"))) m->setEnabled(Action("ColorSeparateRGB")->isEnabled());
    if (QMenu* m = submenus_.value(QStringLiteral("Zoom Level"))) m->setEnabled(Action("ViewFitToWindow")->isEnabled());
}

// ---------------------------------------------------------------- windows

TMDIChild* TMainForm::ActiveChild() const {
    return qobject_cast<TMDIChild*>(MdiArea ? MdiArea->activeSubWindow() : nullptr);
}

QList<TMDIChild*> TMainForm::Children() const {
    QList<TMDIChild*> list;
    if (!MdiArea) return list;
    for (QMdiSubWindow* w : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* c = qobject_cast<TMDIChild*>(w)) list << c;
    return list;
}

QList<TMDIChild*> TMainForm::ChildrenInWindowOrder() const {
    QList<TMDIChild*> list;
    if (!MdiArea) return list;
    const QList<QMdiSubWindow*> stack = MdiArea->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.crbegin(); it != stack.crend(); ++it)
        if (auto* c = qobject_cast<TMDIChild*>(*it)) list << c;
    return list;
}

void TMainForm::AddChild(TMDIChild* child) {
    // The image viewer toolbar a gray window brings takes workspace height:
    // shown first, so the window is placed in the room that stays.
    if (child->IsGray() != ImageViewerToolbar->isVisible()) {
        ImageViewerToolbar->setVisible(child->IsGray());
        if (QLayout* l = layout()) l->activate();
    }
    MdiArea->addSubWindow(child);
    child->show();
    child->FitToImage();
    placeChild(child);
    MdiArea->setActiveSubWindow(child);
    ScheduleUpdateActions();
}

// New windows take the next place of the cascade, inside the visible
// workspace.
void TMainForm::placeChild(TMDIChild* child) {
    // A frame not shown yet (automation) has no workspace to fit into.
    if (!MdiArea->isVisible()) return;
    child->setGeometry(cascadeSlot(nextPlacement_, MdiArea->viewport()->size(), child->size()));
}

void TMainForm::subWindowActivated(QMdiSubWindow* window) {
    if (auto* c = qobject_cast<TMDIChild*>(window)) {
        if (c->File) c->FormActivate();
    } else if (!ActiveChild()) {
        StatusPanels->Clear();
        updateUndoActions(nullptr);
    }
    ScheduleUpdateActions();
}

// ---------------------------------------------------------------- life

void TMainForm::LoadSettings() { Settings.LoadSettings(); }

void TMainForm::SaveSettings() { Settings.SaveSettings(); }

void TMainForm::showEvent(QShowEvent* event) {
    TToolForm<QMainWindow>::showEvent(event);
    FormShow();
}

void TMainForm::FormShow() { ImageViewerToolbar->ShowDefaults(Settings); }

void TMainForm::closeEvent(QCloseEvent* event) {
    // Every image window is closed properly, last first, so each asks its
    // question and removes its undo files; one that stays open keeps the
    // program running.
    if (!CloseAllChildren()) {
        event->ignore();
        return;
    }
    SaveSettings();
    event->accept();
}
