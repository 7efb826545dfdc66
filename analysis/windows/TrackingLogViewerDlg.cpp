#include "TrackingLogViewerDlg.h"

#include "ChartPanel.h"
#include "CommandGuard.h"
#include "Exception.h"
#include "FileDialogService.h"
#include "Main.h"
#include "MessageService.h"
#include "TrackingLog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("Tracking Log Viewer");
const QString kTitle = QStringLiteral("Tracking Error in X and Y");
} // namespace

TTrackingLogViewerDlg::TTrackingLogViewerDlg(QWidget* owner) : TToolForm<QWidget>(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName("TrackingLogViewerDlg");
    setWindowTitle(kCaption);
    SetHelpContext(HelpContextId);
    resize(640, 520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(this);
    OpenAction = ToolBar->addAction(tr("Open..."));
    OpenAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    OpenAction->setToolTip(tr("Open File"));
    CopyAction = ToolBar->addAction(tr("Copy"));
    CopyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    CopyAction->setToolTip(tr("Copy to Clipboard"));
    OptionsAction = ToolBar->addAction(tr("Options..."));
    OptionsAction->setToolTip(tr("Graph Options"));
    HelpAction = ToolBar->addAction(tr("Help"));
    for (QAction* a : {OpenAction, CopyAction}) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({OpenAction, CopyAction});
    ToolBar->addSeparator();
    ToolBar->addWidget(new QLabel(tr("Font size:"), ToolBar));
    FontSize = new QComboBox(ToolBar);
    FontSize->addItems({"6", "8", "10", "12", "14"});
    ToolBar->addWidget(FontSize);
    Legend = new QCheckBox(tr("Legend"), ToolBar);
    ToolBar->addWidget(Legend);
    Skipped = new QLabel(ToolBar);
    ToolBar->addWidget(Skipped);
    layout->addWidget(ToolBar);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    TrackingGraph = new TChartPanel(splitter);
    TrackingGraph->setObjectName("TrackingGraph");
    TrackingGraph->SetTitle(kTitle, true);
    TrackingGraph->SetAxisTitles(tr("Frame"), tr("Tracking Error in Pixels"));
    TrackingGraph->SetWholeNumbers(Qt::Horizontal, true);
    TrackingGraph->AddSeries(tr("Error X"), Qt::green);
    TrackingGraph->AddSeries(tr("Error Y"), QColor(128, 0, 255));
    Viewer = new QPlainTextEdit(splitter);
    Viewer->setObjectName("Viewer");
    Viewer->setReadOnly(true);
    Viewer->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamilies({QStringLiteral("Courier New"), mono.family()});
    mono.setPointSize(8);
    Viewer->setFont(mono);
    splitter->addWidget(TrackingGraph);
    splitter->addWidget(Viewer);
    TrackingGraph->setMinimumHeight(200);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({320, 200});
    layout->addWidget(splitter);

    ToolbarAction = new QAction(tr("Toolbar"), this);
    ToolbarAction->setCheckable(true);
    ToolbarAction->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{TrackingGraph, Viewer}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& pos) {
            QMenu menu(this);
            menu.addActions({OpenAction, CopyAction, ToolbarAction, OptionsAction, HelpAction});
            menu.exec(w->mapToGlobal(pos));
        });
    }

    connect(OpenAction, &QAction::triggered, this, [this] { RunGuarded(this, [this] { OpenFileExecute(); }); });
    connect(CopyAction, &QAction::triggered, this, [this] { TrackingGraph->CopyToClipboard(); });
    connect(OptionsAction, &QAction::triggered, this,
            [this] { TrackingGraph->ShowOptions(tr("Tracking Log Viewer Graph Options")); });
    connect(HelpAction, &QAction::triggered, this, [] { ShowHelpTopic(HelpContextId); });
    connect(ToolbarAction, &QAction::toggled, ToolBar, &QWidget::setVisible);
    connect(FontSize, &QComboBox::currentIndexChanged, this, &TTrackingLogViewerDlg::FontSizeItemClick);
    connect(Legend, &QCheckBox::toggled, this, GuardedSlot(this, &TTrackingLogViewerDlg::LegendClick));
    FontSize->setCurrentIndex(1);
}

void TTrackingLogViewerDlg::OpenFileExecute() {
    int filter = 0;
    const QString file = FileDialogService::openFile(
        this, tr("Open"), QString(),
        {tr("Tracking Log File (*.txt, *.log, *.trk) (*.txt *.log *.trk)"), tr("Any File (*.*) (*)")}, &filter);
    if (!file.isEmpty()) LoadLog(file);
}

void TTrackingLogViewerDlg::LoadLog(const QString& fileName) {
    Viewer->clear();
    setWindowTitle(kCaption + QStringLiteral(" - ") + QFileInfo(fileName).fileName());
    TrackingGraph->ClearPoints();
    Skipped->clear();
    try {
        QString text;
        const TrackingLog log = TrackingLog::Load(fileName, &text);
        Viewer->setPlainText(text);
        TrackingGraph->SetPoints(0, log.ErrorX);
        TrackingGraph->SetPoints(1, log.ErrorY);
        if (log.Skipped > 0) Skipped->setText(tr("  %n line(s) skipped", nullptr, log.Skipped));
        TrackingGraph->SetTitle(QFileInfo(fileName).fileName(), true);
        TrackingGraph->SetLegendVisible(Legend->isChecked());
    } catch (const Exception& e) {
        Viewer->clear();
        MessageService::error(this, QString::fromStdString(e.Message()));
    }
}

void TTrackingLogViewerDlg::FontSizeItemClick(int index) {
    QFont f = Viewer->font();
    f.setPointSize(2 * index + 6);
    Viewer->setFont(f);
}

void TTrackingLogViewerDlg::LegendClick() { TrackingGraph->SetLegendVisible(Legend->isChecked()); }

TTrackingLogViewerDlg* TrackingLogViewerDlg() {
    static QPointer<TTrackingLogViewerDlg> form;
    if (!form) form = new TTrackingLogViewerDlg(MainForm);
    return form;
}

void ToolsTrackingLogViewerExecute() {
    TTrackingLogViewerDlg* form = TrackingLogViewerDlg();
    form->show();
    form->raise();
    form->activateWindow();
}
