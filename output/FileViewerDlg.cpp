#include "FileViewerDlg.h"

#include "CommandGuard.h"
#include "FileDialogService.h"
#include "FileViewControl.h"
#include "Main.h"
#include "ModalService.h"
#include "ReportPrinting.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

TFileViewerDlg::TFileViewerDlg(QWidget* owner) : TToolForm<QWidget>(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("FileViewerDlg");
    setWindowTitle(tr("File Viewer"));
    SetHelpContext(HelpContextId);
    resize(663, 292);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(tr("File Viewer"), this);
    OpenAction = ToolBar->addAction(tr("Open..."));
    OpenAction->setToolTip(tr("Open File"));
    OpenAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    CopyAction = ToolBar->addAction(tr("Copy"));
    CopyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    PrintAction = ToolBar->addAction(tr("Print..."));
    PrintAction->setToolTip(tr("Print"));
    HelpAction = ToolBar->addAction(tr("Help..."));
    HelpAction->setToolTip(tr("Help"));
    for (QAction* a : {OpenAction, CopyAction}) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({OpenAction, CopyAction});
    ToolBar->addSeparator();
    ToolBar->addWidget(new QLabel(tr("Font size:"), ToolBar));
    FontSize = new QComboBox(ToolBar);
    FontSize->addItems({"6", "8", "10", "12", "14"});
    ToolBar->addWidget(FontSize);
    ToolBar->addSeparator();
    ToolBar->addWidget(new QLabel(tr("View as:"), ToolBar));
    BinaryMode = new QRadioButton(tr("Binary"), ToolBar);
    BinaryMode->setChecked(true);
    TextMode = new QRadioButton(tr("Text"), ToolBar);
    ToolBar->addWidget(BinaryMode);
    ToolBar->addWidget(TextMode);
    layout->addWidget(ToolBar);
    OvcFileViewer = new TFileViewControl(this);
    OvcFileViewer->setObjectName("OvcFileViewer");
    layout->addWidget(OvcFileViewer);

    auto* toolbarToggle = new QAction(tr("Toolbar"), this);
    toolbarToggle->setCheckable(true);
    toolbarToggle->setChecked(true);
    OvcFileViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OvcFileViewer, &QWidget::customContextMenuRequested, this, [this, toolbarToggle](const QPoint& pos) {
        QMenu menu(this);
        menu.addActions({OpenAction, CopyAction});
        menu.addSeparator();
        menu.addAction(toolbarToggle);
        menu.exec(OvcFileViewer->viewport()->mapToGlobal(pos));
    });
    connect(toolbarToggle, &QAction::toggled, ToolBar, &QWidget::setVisible);
    connect(OpenAction, &QAction::triggered, this, [this] { RunGuarded(this, [this] { FileOpenExecute(); }); });
    connect(CopyAction, &QAction::triggered, this, [this] { OvcFileViewer->CopyToClipboard(); });
    connect(PrintAction, &QAction::triggered, this, [this] { RunGuarded(this, [this] { PrintExecute(); }); });
    connect(HelpAction, &QAction::triggered, this, [] { ShowHelpTopic(HelpContextId); });
    connect(FontSize, &QComboBox::currentIndexChanged, this, &TFileViewerDlg::FontSizeItemClick);
    connect(BinaryMode, &QRadioButton::toggled, this,
            [this](bool on) { RunGuarded(this, [this, on] { OvcFileViewer->SetHexMode(on); }); });
    FontSize->setCurrentIndex(1);
    SetPlacementSection(QStringLiteral("Windows\\\\File Viewer"));
}

void TFileViewerDlg::showEvent(QShowEvent* event) {
    TToolForm<QWidget>::showEvent(event);
    if (!OvcFileViewer->IsOpen()) setWindowTitle(tr("File Viewer"));
}

void TFileViewerDlg::closeEvent(QCloseEvent* event) {
    OvcFileViewer->Close();
    setWindowTitle(tr("File Viewer"));
    TToolForm<QWidget>::closeEvent(event);
}

// The viewer's Open key is its own while it is the active window: claimed
// before the main window's File Open shortcut sees it.
bool TFileViewerDlg::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Open)) {
        event->accept();
        return true;
    }
    return TToolForm<QWidget>::event(event);
}

void TFileViewerDlg::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Open)) {
        OpenAction->trigger();
        return;
    }
    TToolForm<QWidget>::keyPressEvent(event);
}

void TFileViewerDlg::OpenFile(const QString& fileName) {
    OvcFileViewer->Close();
    setWindowTitle(tr("File Viewer - ") + QFileInfo(fileName).fileName());
    OvcFileViewer->Open(fileName);
}

void TFileViewerDlg::FileOpenExecute() {
    const QString file = FileDialogService::openFile(this, tr("Open"), QString(), {tr("All Files (*)")});
    if (!file.isEmpty()) OpenFile(file);
}

void TFileViewerDlg::FontSizeItemClick(int index) { OvcFileViewer->SetFontSize(2 * index + 6); }

void TFileViewerDlg::PrintTo(QPrinter& printer) {
    const TFileViewControl* view = OvcFileViewer;
    PrintTextReport(printer, windowTitle(), view->LineCount(), [view](qint64 i) { return view->Line(i); },
                    FontSize->currentText().toInt());
}

void TFileViewerDlg::PrintExecute() {
    const TFileViewControl* view = OvcFileViewer;
    PrintTextReportJob(this, windowTitle(), view->LineCount(), [view](qint64 i) { return view->Line(i); },
                       FontSize->currentText().toInt());
}

TFileViewerDlg* FileViewerDlg() {
    static QPointer<TFileViewerDlg> form;
    if (!form) form = new TFileViewerDlg(MainForm);
    return form;
}

void ToolsFileViewerExecute() {
    TFileViewerDlg* form = FileViewerDlg();
    form->show();
    form->raise();
}
