#include "Main.h"

#include "ActionTable.h"
#include "BusyCursor.h"
#include "CCDFile.h"
#include "CCDHistory.h"
#include "CCDRender.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "EditCommands.h"
#include "FileDialogService.h"
#include "FileOpen.h"
#include "FileSaveDlg.h"
#include "ImageScrollBox.h"
#include "MessageService.h"
#include "ModalService.h"
#include "Picture.h"
#include "RGBImage.h"
#include "ScanService.h"
#include "Scanner.h"
#include "VexiImage.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QUrl>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

TMainForm* MainForm = nullptr;
CCDRender* Renderer = nullptr;

namespace {

QString fixed2(double v) { return QString::number(v, 'f', 2); }

// The hint of an action: its caption without the access-key marks and dots.
QString plainCaption(const QString& caption) {
    QString s = caption;
    s.remove(QLatin1Char('&'));
    if (s.endsWith(QLatin1String("..."))) s.chop(3);
    return s;
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : TToolForm<QMainWindow>(parent) {
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    SetHelpContext(HelpContextId);
    setWindowTitle(QStringLiteral("Vexi Image"));
    resize(790, 533 + 120);
    FormCreate();
}

TMainForm::~TMainForm() {
    // Free the listener list, then the engines and the renderer.
    toolForms_.clear();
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
    createStatusBar();
    connectHandlers();
    SetPlacementSection(QStringLiteral("Windows\\Main"));

    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::ScheduleUpdateActions);
    ScheduleUpdateActions();
}

// ---------------------------------------------------------------- actions

void TMainForm::createActions() {
    auto make = [this](const ActionSpec& def, QStringList& order) {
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
    for (const ActionSpec& s : MainActionSpecs()) make(s, mainOrder_);
    for (const ActionSpec& s : FilterActionSpecs()) make(s, filterOrder_);
    Action("ViewDragCursor")->setCheckable(true);

    QStyle* st = style();
    struct Icon {
        const char* name;
        QStyle::StandardPixmap pixmap;
    } icons[] = {
        {"FileNew", QStyle::SP_FileIcon},
        {"FileOpen", QStyle::SP_DialogOpenButton},
        {"FileSave", QStyle::SP_DialogSaveButton},
        {"FileProjects", QStyle::SP_DirIcon},
        {"FilePrint", QStyle::SP_FileDialogDetailedView},
        {"EditUndo", QStyle::SP_ArrowBack},
        {"EditRedo", QStyle::SP_ArrowForward},
        {"EditCut", QStyle::SP_DialogDiscardButton},
        {"EditCopy", QStyle::SP_FileDialogContentsView},
        {"EditPasteAsNewImage", QStyle::SP_FileDialogNewFolder},
        {"ViewZoomIn", QStyle::SP_ArrowUp},
        {"ViewZoomOut", QStyle::SP_ArrowDown},
        {"ViewFullScreen", QStyle::SP_TitleBarMaxButton},
        {"ViewMagnifier", QStyle::SP_FileDialogInfoView},
        {"EditCrop", QStyle::SP_TitleBarNormalButton},
        {"EditFlip", QStyle::SP_ToolBarVerticalExtensionButton},
        {"EditMirror", QStyle::SP_ToolBarHorizontalExtensionButton},
        {"EditFITSHeader", QStyle::SP_FileDialogListView},
        {"EditPixels", QStyle::SP_FileDialogDetailedView},
        {"ProcessResize", QStyle::SP_TitleBarShadeButton},
        {"ProcessRotate", QStyle::SP_BrowserReload},
        {"ProcessShift", QStyle::SP_ArrowRight},
        {"ViewAdjustDisplay", QStyle::SP_DesktopIcon},
        {"HelpContents", QStyle::SP_DialogHelpButton},
    };
    for (const Icon& i : icons) Action(QString::fromUtf8(i.name))->setIcon(st->standardIcon(i.pixmap));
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

void TMainForm::createMenus() {
    QMenuBar* bar = menuBar();
    auto add = [this](QMenu* m, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (n[0] == '|')
                m->addSeparator();
            else
                m->addAction(Action(QString::fromUtf8(n)));
        }
    };

    fileMenu_ = bar->addMenu(QStringLiteral("&File"));
    add(fileMenu_, {"FileNew", "FileOpen", "FileSave", "FileSaveAs", "FileSaveCopyAs", "|", "FileProjects",
                    "FileRetrieveDSSImage", "|", "FilePrintSetup", "FilePrint", "|"});
    QMenu* sendTo = fileMenu_->addMenu(QStringLiteral("Send To"));
    sendTo->addAction(Action("SendToEmail"));
    fileMenu_->addAction(Action("FileProperties"));
    recentSeparator_ = fileMenu_->addSeparator();
    fileExitAction_ = fileMenu_->addSeparator();
    fileMenu_->addAction(Action("FileExit"));
    rebuildRecentFiles();

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    add(edit, {"EditFITSHeader", "EditPixels", "|", "EditUndo", "EditRedo", "|", "EditCrop", "EditFlip",
               "EditMirror", "|", "EditCut", "EditCopy", "EditPasteAsNewImage"});

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    add(view, {"ViewFullScreen", "WindowFitToImage", "|"});
    zoomLevelMenu_ = view->addMenu(QStringLiteral("Zoom Level"));
    add(zoomLevelMenu_, {"ViewZoomLevel10", "ViewZoomLevel25", "ViewZoomLevel50", "ViewZoomLevel100",
                         "ViewZoomLevel200", "ViewZoomLevel400", "ViewZoomLevel800", "|", "ViewFitToWindow"});
    add(view, {"ViewZoomIn", "ViewZoomOut", "|", "ViewDragCursor"});
    QAction* statusBarItem = view->addAction(QStringLiteral("Status Bar"));
    statusBarItem->setObjectName(QStringLiteral("ViewStatusBar"));
    statusBarItem->setCheckable(true);
    statusBarItem->setChecked(true);
    connect(statusBarItem, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    QMenu* toolbarsMenu = view->addMenu(QStringLiteral("Toolbars"));
    toolbarsMenu->setObjectName(QStringLiteral("ViewToolbars"));
    add(view, {"|", "ViewAdjustDisplay", "ViewMagnifier", "|", "ViewPreferences"});

    QMenu* capture = bar->addMenu(QStringLiteral("&Capture"));
    add(capture, {"SelectSource", "CaptureImage"});

    QMenu* process = bar->addMenu(QStringLiteral("&Process"));
    add(process, {"ProcessResize", "ProcessRotate", "ProcessShift", "|", "ProcessUnsharpMask", "ProcessDDP", "|",
                  "ProcessStretch", "ProcessThreshold", "ProcessPixelMath", "ProcessExpressions", "|",
                  "ProcessAnnotate", "ProcessBorder"});

    QMenu* filter = bar->addMenu(QStringLiteral("Filter"));
    add(filter->addMenu(QStringLiteral("Edge-detection")),
        {"FilterPrewittHorizontal", "FilterPrewittVertical", "FilterSobelHorizontal", "FilterSobelVertical",
         "FilterLaplacian", "FilterLaplacian5x5"});
    add(filter->addMenu(QStringLiteral("Noise")), {"FilterDespeckle", "FilterMedian"});
    add(filter->addMenu(QStringLiteral("Sharpen")), {"FilterSharpen", "FilterHiPass", "FilterHiPass5x5"});
    add(filter->addMenu(QStringLiteral("Smooth")), {"FilterAverage", "FilterGaussian", "FilterGaussian5x5",
                                                    "FilterLowPass1", "FilterLowPass2", "FilterLowPass3"});
    add(filter->addMenu(QStringLiteral("Rank")), {"FilterMin", "FilterMax"});
    filter->addSeparator();
    // Bound by the idle pass to the gray or the colour custom filter.
    customFilterItem_ = filter->addAction(QStringLiteral("Custom Filter..."));
    customFilterItem_->setObjectName(QStringLiteral("CustomFilterItem"));
    customFilterItem_->setEnabled(false);
    connect(customFilterItem_, &QAction::triggered, this, [this] {
        const QString bound = customFilterItem_->property("bound").toString();
        if (!bound.isEmpty()) Action(bound)->trigger();
    });

    QMenu* multi = bar->addMenu(QStringLiteral("&Multi-Image"));
    add(multi, {"MultipleImageRepair", "MultipleImageCalibrate", "MultipleImageAlign", "MultipleImageCombine", "|",
                "MultipleImageBlend"});

    QMenu* color = bar->addMenu(QStringLiteral("&Color"));
    separateColorsMenu_ = color->addMenu(QStringLiteral("Separate Colors"));
    add(separateColorsMenu_, {"ColorSeparateCMY", "ColorSeparateHLS", "ColorSeparateHSV", "ColorSeparateRGB"});
    add(color, {"ColorCombine", "|", "ColorCurves", "ColorHistogram", "ColorBrightness", "ColorHLS", "|",
                "ColorInvert"});

    QMenu* analyze = bar->addMenu(QStringLiteral("&Analyze"));
    add(analyze, {"AnalyzePhotometry", "AnalyzeMeasure", "AnalyzeBlink", "|", "AnalyzeLineProfile",
                  "AnalyzeRadialProfile", "AnalyzeContourPlot", "AnalyzeSurfacePlot", "AnalyzeHistogram",
                  "AnalyzeStatistics"});

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    add(tools, {"ToolsPixelScale", "ToolsCalendar", "|", "ToolsTrackingLogViewer", "ToolsHtmlViewer",
                "ToolsFileViewer"});

    windowMenu_ = bar->addMenu(QStringLiteral("&Window"));
    connect(windowMenu_, &QMenu::aboutToShow, this, &TMainForm::rebuildWindowMenu);
    rebuildWindowMenu();

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    add(help, {"HelpContents", "|", "HelpSupport", "|", "HelpAbout"});

    ZoomPopup = new QMenu(this);
    add(ZoomPopup, {"ViewZoomLevel10", "ViewZoomLevel25", "ViewZoomLevel50", "ViewZoomLevel100",
                    "ViewZoomLevel200", "ViewZoomLevel400", "ViewZoomLevel800", "|", "ViewFitToWindow"});

    for (QMenu* m : bar->findChildren<QMenu*>())
        connect(m, &QMenu::aboutToShow, this, &TMainForm::ScheduleUpdateActions);
}

void TMainForm::rebuildWindowMenu() {
    windowMenu_->clear();
    for (const char* n : {"WindowFitToImage", "WindowDuplicate"}) windowMenu_->addAction(Action(n));
    windowMenu_->addSeparator();
    for (const char* n : {"WindowCascade", "WindowTileHorizontal", "WindowTileVertical", "WindowMinimizeAll",
                          "WindowArrangeAll"})
        windowMenu_->addAction(Action(n));
    const QList<TMDIChild*> children = Children();
    if (!children.isEmpty()) windowMenu_->addSeparator();
    TMDIChild* active = ActiveChild();
    int n = 1;
    for (TMDIChild* c : children) {
        QAction* a = windowMenu_->addAction(QStringLiteral("&%1 %2").arg(n++).arg(c->windowTitle()));
        a->setCheckable(true);
        a->setChecked(c == active);
        connect(a, &QAction::triggered, this, [this, c] { MdiArea->setActiveSubWindow(c); });
    }
    windowMenu_->addSeparator();
    windowMenu_->addAction(Action("WindowCloseAll"));
}

void TMainForm::rebuildRecentFiles() {
    for (QAction* a : recentActions_) {
        fileMenu_->removeAction(a);
        a->deleteLater();
    }
    recentActions_.clear();
    const QStringList items = Settings.FileHistory.Items();
    int n = 1;
    for (const QString& f : items) {
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(n).arg(f), fileMenu_);
        a->setObjectName(QStringLiteral("MRU%1").arg(n++));
        connect(a, &QAction::triggered, this, [f] {
            TFileOpen open;
            open.Open(f.toStdString());
        });
        fileMenu_->insertAction(fileExitAction_, a);
        recentActions_ << a;
    }
}

void TMainForm::createToolbars() {
    StandardToolbar = addToolBar(QStringLiteral("Standard"));
    StandardToolbar->setObjectName(QStringLiteral("Standard"));
    for (const char* n : {"FileNew", "FileOpen", "FileSave", "FileProjects"}) StandardToolbar->addAction(Action(n));
    StandardToolbar->addSeparator();
    StandardToolbar->addAction(Action("FilePrint"));
    StandardToolbar->addSeparator();
    for (const char* n : {"EditCut", "EditCopy", "EditPasteAsNewImage"}) StandardToolbar->addAction(Action(n));
    StandardToolbar->addSeparator();
    for (const char* n : {"EditUndo", "EditRedo"}) StandardToolbar->addAction(Action(n));
    StandardToolbar->addSeparator();
    auto* zoomButton = new QToolButton(StandardToolbar);
    zoomButton->setObjectName(QStringLiteral("ZoomLevelButton"));
    zoomButton->setText(QStringLiteral("Zoom Level"));
    zoomButton->setToolTip(QStringLiteral("Zoom Level"));
    zoomButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    zoomButton->setMenu(ZoomPopup);
    zoomButton->setPopupMode(QToolButton::InstantPopup);
    StandardToolbar->addWidget(zoomButton);
    for (const char* n : {"ViewZoomIn", "ViewZoomOut", "ViewFullScreen", "ViewMagnifier"})
        StandardToolbar->addAction(Action(n));

    EditToolbar = addToolBar(QStringLiteral("Edit"));
    EditToolbar->setObjectName(QStringLiteral("Edit"));
    for (const char* n : {"EditCrop", "EditFlip", "EditMirror"}) EditToolbar->addAction(Action(n));
    EditToolbar->addSeparator();
    for (const char* n : {"EditFITSHeader", "EditPixels"}) EditToolbar->addAction(Action(n));
    EditToolbar->addSeparator();
    for (const char* n : {"ProcessResize", "ProcessRotate", "ProcessShift"}) EditToolbar->addAction(Action(n));

    addToolBarBreak();
    createImageViewerToolbar();

    if (QMenu* m = menuBar()->findChild<QMenu*>(QStringLiteral("ViewToolbars"))) {
        m->addAction(StandardToolbar->toggleViewAction());
        m->addAction(EditToolbar->toggleViewAction());
    }
}

void TMainForm::createImageViewerToolbar() {
    ImageViewerToolbar = addToolBar(QStringLiteral("Image Viewer"));
    ImageViewerToolbar->setObjectName(QStringLiteral("Image Viewer"));
    ImageViewerToolbar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    QToolBar* t = ImageViewerToolbar;

    Stretch = new QComboBox(t);
    Stretch->setObjectName(QStringLiteral("Stretch"));
    Stretch->setToolTip(QStringLiteral("Screen Stretch"));
    Stretch->addItems({"None", "Very Low", "Low", "Medium", "High", "Very High", "Manual"});
    Stretch->setMinimumWidth(96);
    t->addWidget(Stretch);

    auto edit = [t](const char* name, const char* hint, const char* text) {
        auto* e = new QLineEdit(QString::fromUtf8(text), t);
        e->setObjectName(QString::fromUtf8(name));
        e->setToolTip(QString::fromUtf8(hint));
        e->setFixedWidth(61);
        return e;
    };
    t->addWidget(new QLabel(QStringLiteral(" Black: "), t));
    EndpointBlack = edit("EndpointBlack", "Black Endpoint", "0.00");
    t->addWidget(EndpointBlack);
    t->addWidget(new QLabel(QStringLiteral(" White: "), t));
    EndpointWhite = edit("EndpointWhite", "White Endpoint", "100.0");
    t->addWidget(EndpointWhite);

    TransferFunctionList = new QComboBox(t);
    TransferFunctionList->setObjectName(QStringLiteral("TransferFunctionList"));
    TransferFunctionList->setToolTip(QStringLiteral("Transfer Function"));
    TransferFunctionList->addItems({"Linear", "Logarithmic", "Square Root", "Gamma Log", "Gamma", "User Defined"});
    TransferFunctionList->setMinimumWidth(111);
    t->addWidget(TransferFunctionList);

    t->addAction(Action("ViewAdjustDisplay"));

    ColorPaletteList = new QComboBox(t);
    ColorPaletteList->setObjectName(QStringLiteral("ColorPaletteList"));
    ColorPaletteList->setToolTip(QStringLiteral("Color Palette"));
    for (const char* name : CCDRender::PaletteNames) ColorPaletteList->addItem(QString::fromUtf8(name));
    ColorPaletteList->setMaxVisibleItems(PaletteCount);
    ColorPaletteList->setMinimumWidth(96);
    t->addWidget(ColorPaletteList);

    ImageDither = new QCheckBox(QStringLiteral("Dither"), t);
    ImageDither->setObjectName(QStringLiteral("ImageDither"));
    ImageDither->setToolTip(QStringLiteral("Dither Colors"));
    t->addWidget(ImageDither);
    ImageInvert = new QCheckBox(QStringLiteral("Invert"), t);
    ImageInvert->setObjectName(QStringLiteral("ImageInvert"));
    ImageInvert->setToolTip(QStringLiteral("Invert Color Palette"));
    t->addWidget(ImageInvert);

    EndpointBlack->setEnabled(false);
    EndpointWhite->setEnabled(false);

    connect(Stretch, &QComboBox::activated, this, [this] { StretchItemClick(); });
    connect(TransferFunctionList, &QComboBox::activated, this, [this] { ImageTransferFunctionItemClick(); });
    connect(ColorPaletteList, &QComboBox::activated, this, [this] { ImageColorPaletteItemClick(); });
    connect(ImageInvert, &QCheckBox::clicked, this, [this] { ImageInvertPaletteClick(); });
    connect(ImageDither, &QCheckBox::clicked, this, [this] { ImageDitheringClick(); });
    auto accept = [this](QLineEdit* e, bool (TMainForm::*handler)(QString*)) {
        connect(e, &QLineEdit::editingFinished, this, [this, e, handler] {
            if (!e->isModified()) return;
            QString text = e->text();
            (this->*handler)(&text);
            e->setText(text);
            e->setModified(false);
        });
    };
    accept(EndpointBlack, &TMainForm::EndpointBlackAcceptText);
    accept(EndpointWhite, &TMainForm::EndpointWhiteAcceptText);
}

void TMainForm::createStatusBar() {
    QStatusBar* bar = statusBar();
    struct Panel {
        const char* hint;
        int width;
    } panels[6] = {{"Messages", 180},  {"Cursor X", 60},   {"Cursor Y", 60},
                   {"Cursor Z", 120}, {"Zoom Level", 120}, {"Region of Interest", 240}};
    for (int i = 0; i < 6; ++i) {
        auto* l = new QLabel(bar);
        l->setObjectName(QStringLiteral("Panel%1").arg(i));
        l->setToolTip(QString::fromUtf8(panels[i].hint));
        l->setMinimumWidth(panels[i].width);
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        if (i == 0)
            bar->addWidget(l, 1);
        else
            bar->addPermanentWidget(l);
        Panels[i] = l;
    }
}

// ---------------------------------------------------------------- handlers

void TMainForm::connectHandlers() {
    SetHandler("FileOpen", [this] { FileOpenExecute(); });
    SetHandler("FileSave", [this] { FileSaveExecute(); });
    SetHandler("FileSaveAs", [this] { FileSaveAsExecute(); });
    SetHandler("FileSaveCopyAs", [this] { FileSaveCopyAsExecute(); });
    SetHandler("FileExit", [this] { FileExitExecute(); });
    SetHandler("WindowCloseAll", [this] { CloseAllChildren(); });
    SetHandler("WindowCascade", [this] { MdiArea->cascadeSubWindows(); });
    SetHandler("WindowTileHorizontal", [this] {
        // Windows stacked one above the other, each the area's full width.
        const QList<QMdiSubWindow*> list = MdiArea->subWindowList();
        if (list.isEmpty()) return;
        const QSize area = MdiArea->viewport()->size();
        const int h = area.height() / static_cast<int>(list.size());
        for (int i = 0; i < list.size(); ++i) {
            list[i]->showNormal();
            list[i]->setGeometry(0, i * h, area.width(), h);
        }
    });
    SetHandler("WindowTileVertical", [this] { MdiArea->tileSubWindows(); });
    SetHandler("WindowMinimizeAll", [this] {
        for (QMdiSubWindow* w : MdiArea->subWindowList()) w->showMinimized();
    });
    SetHandler("WindowArrangeAll", [this] {
        int x = 0;
        const int y = MdiArea->viewport()->height();
        for (QMdiSubWindow* w : MdiArea->subWindowList())
            if (w->isMinimized()) {
                w->move(x, y - w->height());
                x += w->width();
            }
    });
    const std::pair<const char*, float> zooms[] = {
        {"ViewZoomLevel10", 10},   {"ViewZoomLevel25", 25},   {"ViewZoomLevel50", 50}, {"ViewZoomLevel100", 100},
        {"ViewZoomLevel200", 200}, {"ViewZoomLevel400", 400}, {"ViewZoomLevel800", 800}, {"ViewFitToWindow", 0}};
    for (auto [name, percent] : zooms)
        SetHandler(name, [this, percent] {
            if (TMDIChild* c = ActiveChild()) {
                c->SetZoom(percent);
                c->Notify(ieButtonUp, 0, 0);
            }
        });
    SetHandler("ViewZoomIn", [this] { ViewZoomInExecute(); });
    SetHandler("ViewZoomOut", [this] { ViewZoomOutExecute(); });
    SetHandler("WindowFitToImage", [this] {
        if (TMDIChild* c = ActiveChild()) c->FitToImage();
    });
    SetHandler("ViewDragCursor", [this] {
        if (TMDIChild* c = ActiveChild()) c->ToggleDragCursor();
    });
    SetHandler("EditUndo", [this] {
        if (TMDIChild* c = ActiveChild()) c->Undo();
    });
    SetHandler("EditRedo", [this] {
        if (TMDIChild* c = ActiveChild()) c->Redo();
    });
    SetHandler("WindowDuplicate", [] {
        TFileOpen open;
        open.Duplicate();
    });
    SetHandler("ColorInvert", [this] { ColorInvertExecute(); });
    SetHandler("EditCut", DoCut);
    SetHandler("EditCopy", DoCopy);
    SetHandler("EditPasteAsNewImage", DoPaste);
    SetHandler("EditCrop", DoCrop);
    SetHandler("EditFlip", DoFlip);
    SetHandler("EditMirror", DoMirror);
    SetHandler("HelpContents", [this] {
        // F1 inside an image window asks for that window's topic.
        TMDIChild* c = ActiveChild();
        if (c && c->isAncestorOf(QApplication::focusWidget()))
            c->ShowFormHelp();
        else
            ShowHelpTopic(HelpContextId);
    });
    SetHandler("FileProperties", [this] { FilePropertiesExecute(); });
    SetHandler("SelectSource", [this] { SelectSourceWithGlobalScanner(this); });
    SetHandler("CaptureImage", [this] {
        if (Scanner && Scanner->IsConfigured()) {
            TFileOpen open;
            open.Open("Scan");
        } else {
            MessageService::error(this, QStringLiteral("No configured or supported TWAIN devices found."));
        }
    });
    SetHandler("FilePrintSetup", [this] { FilePrintSetupExecute(); });
}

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
        open.Open(f.toStdString());
        Settings.FileHistory.Add(f);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    rebuildRecentFiles();
}

// Windows whose document has no file of a kind we can write back under its
// own name: pasted and scanned pictures, the read-only picture kinds and
// 16-bit TIFF windows. File > Save sends them through Save As.
static bool savesInPlace(const TMDIChild* c) {
    if (c->FileName.empty()) return false;
    switch (c->ImageType) {
    case dtPaste:
    case dtScan:
    case dtTIFF16:
    case dtPSD:
    case dtPSP:
    case dtPPM:
    case dtSGI: return false;
    default: return true;
    }
}

void TMainForm::FileSaveExecute() {
    TMDIChild* c = ActiveChild();
    if (!c) return;
    if (!savesInPlace(c)) {
        SaveAs(c);
        return;
    }
    TFileSaveDlg dlg(this, &Settings);
    dlg.Prepare(2, c->ImageType, "");
    const bool written = c->IsGray() ? dlg.SaveGray(2, c->File.get(), c->FileName)
                                     : dlg.SaveColor(2, c->Picture(), c->FileName);
    // A failed write has shown its error; the changed flag stays.
    if (written) c->SetModified(false);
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
    QList<TMDIChild*> list = Children();
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
        if (!list[i]->close()) return false;
    }
    ScheduleUpdateActions();
    return true;
}

void TMainForm::FileExitExecute() {
    if (!CloseAllChildren()) return;
    close();
}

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

void TMainForm::FilePrintSetupExecute() {
    if (!printer_) printer_ = std::make_unique<QPrinter>();
    QPageSetupDialog dialog(printer_.get(), this);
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
    TMDIChild* c = ActiveChild();
    if (!c) return;
    BusyCursor busy;
    c->SaveUndoState(QStringLiteral("Invert Colors"));
    ColorEngine->Invert(&c->Picture());
    c->SetModified(true);
    c->RefreshImage(true);
    c->Notify(ieImageChanged, 0, 0);
}

// ---------------------------------------------------------------- listeners

void TMainForm::RegisterToolForm(TToolFormBase* form, std::uint32_t mask) {
    for (auto it = toolForms_.begin(); it != toolForms_.end(); ++it) {
        if (it->Form != form) continue;
        if (mask != 0)
            it->Mask = mask;
        else
            toolForms_.erase(it);
        return;
    }
    if (mask != 0) toolForms_.push_back(ToolFormEntry{form, mask});
}

void TMainForm::NotifyToolForms(ImageEvent_t event) {
    // The count is read again at every step: a listener may register or
    // unregister from inside its own handler.
    for (std::size_t i = 0; i < toolForms_.size(); ++i) {
        const ToolFormEntry e = toolForms_[i];
        if (e.Mask & event.Code) e.Form->ImageNotify(event);
    }
}

void TMainForm::setUndoCaptions(TMDIChild* child) {
    const QString undo = QStringLiteral("Undo ") + child->History->undoCaption;
    const QString redo = QStringLiteral("Redo ") + child->History->redoCaption;
    Action("EditUndo")->setText(undo);
    Action("EditUndo")->setToolTip(undo);
    Action("EditRedo")->setText(redo);
    Action("EditRedo")->setToolTip(redo);
}

void TMainForm::ImageNotify(ImageEvent_t event) {
    TMDIChild* child = event.Child;
    const std::uint16_t code = event.Code;
    if (child && child->File && child->IsGray() &&
        (code == ieNewImage || code == ieFileOpened || code == ieImageChanged || code == ieActivated))
        ReloadImageViewerToolbar(child);
    switch (code) {
    case ieNewImage:
    case ieFileOpened:
        if (child) child->setWindowTitle(UniqueCaption(child));
        break;
    case ieImageChanged:
        if (child && child->History) {
            setUndoCaptions(child);
            child->setWindowTitle(UniqueCaption(child));
        }
        break;
    case ieActivated:
        if (child && child->History) {
            setUndoCaptions(child);
            Action("EditUndo")->setEnabled(child->History->canUndo);
            Action("EditRedo")->setEnabled(child->History->canRedo);
        }
        break;
    case ieMouseMove:
    case ieButtonUp:
        if (!child || !child->File || !statusBar()->isVisible()) break;
        if (child->IsGray())
            UpdateStatusGray(event.X, event.Y, child->File->data->GetPixel(event.X, event.Y), child->Image->Zoom(),
                             child->Selection);
        else {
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
    default:
        break;
    }
    ScheduleUpdateActions();
}

QString TMainForm::UniqueCaption(TMDIChild* child) const {
    const QString path = QString::fromStdString(child->FileName);
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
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

QString TMainForm::RegionText(const TRect& s) {
    return QStringLiteral(" Region = (%1,%2) to (%3,%4) = (%5 x %6)")
        .arg(s.left)
        .arg(s.top)
        .arg(s.right - 1)
        .arg(s.bottom - 1)
        .arg(s.right - s.left)
        .arg(s.bottom - s.top);
}

void TMainForm::UpdateStatusGray(int x, int y, float value, double zoom, const TRect& selection) {
    Panels[1]->setText(QStringLiteral(" X = ") + QString::number(x));
    Panels[2]->setText(QStringLiteral(" Y = ") + QString::number(y));
    Panels[3]->setText(QStringLiteral(" Z = ") + fixed2(value));
    Panels[4]->setText(QStringLiteral(" Zoom = ") + fixed2(zoom) + QLatin1Char('%'));
    Panels[5]->setText(RegionText(selection));
}

void TMainForm::UpdateStatusColor(int x, int y, int red, int green, int blue, double zoom, const TRect& selection) {
    Panels[1]->setText(QStringLiteral(" X = ") + QString::number(x));
    Panels[2]->setText(QStringLiteral(" Y = ") + QString::number(y));
    Panels[3]->setText(QStringLiteral(" RGB = (%1,%2,%3)").arg(red).arg(green).arg(blue));
    Panels[4]->setText(QStringLiteral(" Zoom = ") + fixed2(zoom) + QLatin1Char('%'));
    Panels[5]->setText(RegionText(selection));
}

// ---------------------------------------------------------------- idle pass

void TMainForm::ScheduleUpdateActions() {
    if (updatePending_) return;
    updatePending_ = true;
    QTimer::singleShot(0, this, [this] { UpdateActions(); });
}

int TMainForm::ActionState() const { return lastState_; }

void TMainForm::UpdateActions() {
    updatePending_ = false;
    int state = 0;
    TMDIChild* active = ActiveChild();
    if (active) state |= active->IsGray() ? 4 : 8;
    for (TMDIChild* c : Children()) state |= c->IsGray() ? 1 : 2;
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
    // The window arrangement actions are not managed by tag; they work
    // whenever the frame has windows to arrange.
    for (const char* n :
         {"WindowCascade", "WindowTileHorizontal", "WindowTileVertical", "WindowMinimizeAll", "WindowArrangeAll"})
        Action(n)->setEnabled(!Children().isEmpty());

    ImageViewerToolbar->setVisible(active && active->IsGray());

    const QMimeData* clip = QApplication::clipboard()->mimeData();
    if (clip && !clip->formats().isEmpty())
        Action("EditPasteAsNewImage")->setEnabled(HasHandler("EditPasteAsNewImage") && clip->hasImage());

    if (active) {
        const QString bound = active->IsGray() ? QStringLiteral("ProcessCustomCCDFilter")
                                               : QStringLiteral("ProcessCustomRGBFilter");
        customFilterItem_->setProperty("bound", bound);
        customFilterItem_->setEnabled(Action(bound)->isEnabled());
    }
    separateColorsMenu_->setEnabled(Action("ColorSeparateRGB")->isEnabled());
    zoomLevelMenu_->setEnabled(Action("ViewFitToWindow")->isEnabled());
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

void TMainForm::AddChild(TMDIChild* child) {
    MdiArea->addSubWindow(child);
    child->show();
    child->FitToImage();
    MdiArea->setActiveSubWindow(child);
    ScheduleUpdateActions();
}

void TMainForm::subWindowActivated(QMdiSubWindow* window) {
    if (auto* c = qobject_cast<TMDIChild*>(window)) {
        if (c->File) c->FormActivate();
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

void TMainForm::FormShow() {
    ColorPaletteList->setCurrentIndex(Settings.DisplayColorPalette);
    TransferFunctionList->setCurrentIndex(Settings.DisplayTransferFunction);
    ImageDither->setChecked(Settings.DisplayDithering);
}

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
