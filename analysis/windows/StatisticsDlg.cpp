#include "StatisticsDlg.h"

#include "CommandFrame.h"
#include "progress.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "CommaTextExport.h"
#include "CommandGuard.h"
#include "Main.h"
#include "RGBImage.h"
#include "ReportPrinting.h"
#include "VexiImage.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QShowEvent>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <charconv>

namespace {

constexpr int kChildRole = Qt::UserRole + 1;
const char* const kCaptionLine = "Image,Region of Interest,Min,Max,Mean,Median,StdDev";

bool parseNumber(const QString& text, double* v) {
    const QByteArray b = text.toLatin1();
    auto [p, ec] = std::from_chars(b.constData(), b.constData() + b.size(), *v);
    return ec == std::errc() && p == b.constData() + b.size() && !b.isEmpty();
}

// Text columns compare without case; value columns by number where both
// cells are numbers, else (the colour rows' "(r,g,b)") as text.
class StatsItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QString a = text(c), b = other.text(c);
        double x = 0, y = 0;
        if (c >= 2 && parseNumber(a, &x) && parseNumber(b, &y)) return x < y;
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }
};

QString triple(const int v[3]) {
    return QStringLiteral("(%1,%2,%3)").arg(v[2]).arg(v[1]).arg(v[0]);
}

} // namespace

TStatisticsDlg::TStatisticsDlg(QWidget* owner)
    : TToolForm<QWidget>(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("StatisticsDlg");
    setWindowTitle(tr("Statistics"));
    SetHelpContext(HelpContextId);
    resize(720, 240);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(this);
    UpdateAction = ToolBar->addAction(tr("Update"));
    SaveAction = ToolBar->addAction(tr("Save..."));
    SaveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    PrintAction = ToolBar->addAction(tr("Print..."));
    HelpAction = ToolBar->addAction(tr("Help..."));
    HelpAction->setShortcut(QKeySequence(Qt::Key_F1));
    for (QAction* a : {SaveAction, HelpAction})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({SaveAction, HelpAction});
    ToolBar->addSeparator();
    UserROI = new QCheckBox(tr("User ROI of selected image"), ToolBar);
    ToolBar->addWidget(UserROI);
    layout->addWidget(ToolBar);

    ImageStatsTable = new QTreeWidget(this);
    ImageStatsTable->setObjectName("ImageStatsTable");
    ImageStatsTable->setRootIsDecorated(false);
    ImageStatsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ImageStatsTable->setHeaderLabels({tr("Image"), tr("Region of Interest"), tr("Min"), tr("Max"), tr("Mean"),
                                      tr("Median"), tr("StdDev")});
    const int widths[] = {137, 180, 80, 80, 80, 70};
    for (int i = 0; i < 6; ++i)
        ImageStatsTable->setColumnWidth(i, widths[i]);
    ImageStatsTable->header()->setSectionsClickable(true);
    layout->addWidget(ImageStatsTable);

    ToolbarAction = new QAction(tr("Toolbar"), this);
    ToolbarAction->setCheckable(true);
    ToolbarAction->setChecked(true);
    ImageStatsTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ImageStatsTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addActions({UpdateAction, SaveAction, PrintAction, ToolbarAction, HelpAction});
        menu.exec(ImageStatsTable->viewport()->mapToGlobal(pos));
    });
    connect(UpdateAction, &QAction::triggered, this,
            [this] { RunGuarded(this, [this] { UpdateExecute(); }); });
    connect(UserROI, &QCheckBox::clicked, this, [this] { RunGuarded(this, [this] { UpdateExecute(); }); });
    connect(SaveAction, &QAction::triggered, this, [this] { RunGuarded(this, [this] { SaveExecute(); }); });
    connect(PrintAction, &QAction::triggered, this, [this] { RunGuarded(this, [this] { PrintExecute(); }); });
    connect(HelpAction, &QAction::triggered, this, [] { ShowHelpTopic(HelpContextId); });
    connect(ToolbarAction, &QAction::toggled, ToolBar, &QWidget::setVisible);
    connect(ImageStatsTable->header(), &QHeaderView::sectionClicked, this,
            &TStatisticsDlg::ImageStatsTableColumnClick);

    if (MainForm) MainForm->RegisterToolForm(this, Mask);
    SetPlacementSection(QStringLiteral("Windows\\\\Statistics"));
}

TStatisticsDlg::~TStatisticsDlg() {
    if (MainForm) MainForm->RegisterToolForm(this, 0);
}

QString TStatisticsDlg::RegionText(const TRect& r) {
    return QStringLiteral("(%1,%2) to (%3,%4) = (%5 x %6)")
        .arg(r.left)
        .arg(r.top)
        .arg(r.right - 1)
        .arg(r.bottom - 1)
        .arg(r.right - r.left)
        .arg(r.bottom - r.top);
}

TMDIChild* TStatisticsDlg::RowChild(const QTreeWidgetItem* item) const {
    if (!item || !MainForm) return nullptr;
    auto* child = static_cast<TMDIChild*>(item->data(0, kChildRole).value<void*>());
    // Only a window still open is looked at.
    return MainForm->Children().contains(child) ? child : nullptr;
}

struct TStatisticsDlg::Figures {
    bool gray = true;
    double mean = 0, median = 0, sd = 0;
    float mn = 0, mx = 0;
    int cmean[3] = {}, cmn[3] = {}, cmx[3] = {};
    float csd[3] = {};
};

namespace {

TStatisticsDlg::Figures figuresOf(TMDIChild* child, const TRect& r) {
    TStatisticsDlg::Figures f;
    f.gray = child->IsGray();
    if (f.gray)
        GrayEngine->RegionStatisticsForReport(child->File.get(), &r, &f.mean, &f.median, &f.sd, &f.mn, &f.mx);
    else
        ColorEngine->RegionStatistics(&child->Picture(), &r, f.cmean, f.csd, f.cmn, f.cmx);
    return f;
}

} // namespace

void TStatisticsDlg::addRow(TMDIChild* child, const TRect& r) {
    Figures f;
    try {
        RunWithProgress(QStringLiteral("Statistics"), [&] { f = figuresOf(child, r); });
    } catch (const vexm5::Cancelled&) {
        return;
    }
    addRow(child, r, f);
}

void TStatisticsDlg::addRow(TMDIChild* child, const TRect& r, const Figures& f) {
    auto* item = new StatsItem();
    item->setText(0, child->windowTitle());
    item->setText(1, RegionText(r));
    if (f.gray) {
        const double v[] = {f.mn, f.mx, f.mean, f.median, f.sd};
        for (int i = 0; i < 5; ++i)
            item->setText(2 + i, QString::number(v[i], 'f', 3));
    } else {
        item->setText(2, triple(f.cmn));
        item->setText(3, triple(f.cmx));
        item->setText(4, triple(f.cmean));
        item->setText(5, QStringLiteral("0.0"));
        item->setText(6, QStringLiteral("(%1,%2,%3)")
                             .arg(QString::number(f.csd[2], 'f', 2), QString::number(f.csd[1], 'f', 2),
                                  QString::number(f.csd[0], 'f', 2)));
    }
    item->setData(0, kChildRole, QVariant::fromValue<void*>(child));
    // Rows added later are appended, not sorted in.
    const bool sorting = ImageStatsTable->isSortingEnabled();
    ImageStatsTable->setSortingEnabled(false);
    ImageStatsTable->addTopLevelItem(item);
    ImageStatsTable->setSortingEnabled(sorting);
}

void TStatisticsDlg::removeRows(TMDIChild* child) {
    for (int i = ImageStatsTable->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = ImageStatsTable->topLevelItem(i);
        if (item->data(0, kChildRole).value<void*>() == child) delete item;
    }
}

void TStatisticsDlg::UpdateExecute() {
    const QList<TMDIChild*> children = MainForm ? MainForm->Children() : QList<TMDIChild*>();
    if (children.isEmpty()) {
        ImageStatsTable->clear();
        return;
    }
    BusyCursor busy;
    bool shared = false;
    TRect region;
    if (TMDIChild* selected = RowChild(ImageStatsTable->currentItem());
        selected && ImageStatsTable->currentItem()->isSelected()) {
        region = selected->Selection;
        shared = UserROI->isChecked();
    }
    // Every window's figures first, off the GUI thread with one step per
    // window; a Cancel leaves the table as it was.
    const int n = static_cast<int>(children.size());
    std::vector<TRect> regions;
    for (TMDIChild* c : children) regions.push_back(shared ? region : c->Selection);
    std::vector<Figures> figures(static_cast<std::size_t>(n));
    try {
        RunWithProgress(
            QStringLiteral("Statistics"),
            [&] {
                vexm5::Progress* progress = vexm5::currentProgress();
                for (int i = n - 1, step = 0; i >= 0; --i, ++step) {
                    if (progress) {
                        progress->throwIfCancelled();
                        progress->setStep(step);
                    }
                    figures[static_cast<std::size_t>(i)] =
                        figuresOf(children[i], regions[static_cast<std::size_t>(i)]);
                }
            },
            n);
    } catch (const vexm5::Cancelled&) {
        return;
    }
    ImageStatsTable->setUpdatesEnabled(false);
    ImageStatsTable->clear();
    for (int i = n - 1; i >= 0; --i)
        addRow(children[i], regions[static_cast<std::size_t>(i)], figures[static_cast<std::size_t>(i)]);
    ImageStatsTable->setUpdatesEnabled(true);
}

void TStatisticsDlg::ImageNotify(ImageEvent_t e) {
    if (!e.Child) return;
    // A closing window's rows go even while hidden, so none outlives it.
    if (e.Code == ieClosing) {
        removeRows(e.Child);
        return;
    }
    if (!isVisible()) return;
    switch (e.Code) {
    case ieNewImage:
    case ieFileOpened: {
        BusyCursor busy;
        addRow(e.Child, e.Child->Selection);
        break;
    }
    case ieImageChanged:
    case ieButtonUp: {
        BusyCursor busy;
        removeRows(e.Child);
        addRow(e.Child, e.Child->Selection);
        break;
    }
    default:
        break;
    }
}

void TStatisticsDlg::showEvent(QShowEvent* event) {
    TToolForm<QWidget>::showEvent(event);
    RunGuarded(this, [this] { UpdateExecute(); });
}

void TStatisticsDlg::ImageStatsTableColumnClick(int column) {
    SortColumn = column;
    ImageStatsTable->sortItems(column, Qt::AscendingOrder);
}

QStringList TStatisticsDlg::lines() const {
    QStringList out;
    for (int i = 0; i < ImageStatsTable->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ImageStatsTable->topLevelItem(i);
        QStringList cells;
        for (int c = 1; c < 7; ++c)
            cells << item->text(c);
        out << item->text(0) + QLatin1Char(',') + TCommaTextExport::CommaText(cells);
    }
    return out;
}

void TStatisticsDlg::SaveExecute() {
    TCommaTextExport out;
    out.SetCaptionLine(QString::fromLatin1(kCaptionLine));
    out.AddRows(*ImageStatsTable);
    out.SaveAs(this);
}

void TStatisticsDlg::PrintTo(QPrinter& printer) {
    PrintTextReport(printer, tr("Statistics"), QStringList{QString::fromLatin1(kCaptionLine)} + lines());
}

void TStatisticsDlg::PrintExecute() {
    PrintTextReportJob(this, tr("Statistics"), QStringList{QString::fromLatin1(kCaptionLine)} + lines());
}

TStatisticsDlg* StatisticsDlg() {
    static QPointer<TStatisticsDlg> form;
    if (!form) form = new TStatisticsDlg(MainForm);
    return form;
}

void AnalyzeStatisticsExecute() {
    TStatisticsDlg* form = StatisticsDlg();
    form->show();
    form->raise();
}
