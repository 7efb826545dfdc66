#include "EditPixelsDlg.h"

#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "CommandGuard.h"
#include "Exception.h"
#include "Main.h"
#include "ModalService.h"
#include "VexiImage.h"
#include "vexu.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

enum { gGray = 0, gRed = 1, gGreen = 2, gBlue = 3 };

double parseNumber(const QString& text) {
    const QByteArray b = text.trimmed().toLatin1();
    double v = 0;
    auto [p, ec] = std::from_chars(b.constData(), b.constData() + b.size(), v);
    if (b.isEmpty() || ec != std::errc() || p != b.constData() + b.size())
        throw EConvertError("'" + text.toStdString() + "' is not a valid floating point value");
    return v;
}

QTableWidget* makeGrid(QWidget* page, int cellWidth) {
    auto* grid = new QTableWidget(TEditPixelsDlg::Rows, TEditPixelsDlg::Cols, page);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setDefaultSectionSize(cellWidth);
    grid->verticalHeader()->setDefaultSectionSize(16);
    grid->horizontalHeader()->setMinimumSectionSize(8);
    grid->verticalHeader()->setMinimumSectionSize(8);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setTabKeyNavigation(true);
    grid->setMouseTracking(true);
    for (int r = 0; r < TEditPixelsDlg::Rows; ++r)
        for (int c = 0; c < TEditPixelsDlg::Cols; ++c) {
            auto* item = new QTableWidgetItem();
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (r == 0 || c == 0) {
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(grid->palette().button());
            }
            grid->setItem(r, c, item);
        }
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    return grid;
}

} // namespace

TEditPixelsDlg::TEditPixelsDlg(QWidget* owner)
    : TToolForm<QWidget>(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("EditPixelsDlg");
    setWindowTitle(tr("Edit Pixels"));
    SetHelpContext(HelpContextId);
    SetFirstPlace(FirstPlace::ScreenCentre);

    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(tr("Edit Pixels"), this);
    Copy = toolbar->addAction(tr("Copy"));
    Copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste = toolbar->addAction(tr("Paste"));
    Paste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    Mean = toolbar->addAction(tr("Mean"));
    Median = toolbar->addAction(tr("Median"));
    SetValue = toolbar->addAction(tr("Set Value..."));
    SetColor = toolbar->addAction(tr("Set Color..."));
    for (QAction* a : {Copy, Paste})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({Copy, Paste});
    toolbar->addSeparator();
    toolbar->addWidget(new QLabel(tr("Radius:"), toolbar));
    Radius = new QLineEdit(QStringLiteral("3"), toolbar);
    Radius->setMaximumWidth(40);
    toolbar->addWidget(Radius);
    toolbar->addWidget(new QLabel(tr(" Apply to:"), toolbar));
    RedChannel = new QCheckBox(tr("Red"), toolbar);
    GreenChannel = new QCheckBox(tr("Green"), toolbar);
    BlueChannel = new QCheckBox(tr("Blue"), toolbar);
    for (QCheckBox* c : {RedChannel, GreenChannel, BlueChannel}) {
        c->setChecked(true);
        toolbar->addWidget(c);
    }
    layout->addWidget(toolbar);

    PageControl = new QTabWidget(this);
    GrayPage = new QWidget;
    RedPage = new QWidget;
    GreenPage = new QWidget;
    BluePage = new QWidget;
    GrayGrid = makeGrid(GrayPage, 52);
    RedGrid = makeGrid(RedPage, 50);
    GreenGrid = makeGrid(GreenPage, 50);
    BlueGrid = makeGrid(BluePage, 50);
    PageControl->addTab(GrayPage, tr("Gray"));
    PageControl->addTab(RedPage, tr("Red"));
    PageControl->addTab(GreenPage, tr("Green"));
    PageControl->addTab(BluePage, tr("Blue"));
    HorzScroll = new QScrollBar(Qt::Horizontal, this);
    VertScroll = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* s : {HorzScroll, VertScroll})
        s->setRange(0, 0);
    auto* grids = new QGridLayout;
    grids->addWidget(PageControl, 0, 0);
    grids->addWidget(VertScroll, 0, 1);
    grids->addWidget(HorzScroll, 1, 0);
    layout->addLayout(grids);
    // The grids show every cell without scrolling; the window keeps that size.
    for (QTableWidget* g : {GrayGrid, RedGrid, GreenGrid, BlueGrid}) {
        const int frame = 2 * g->frameWidth();
        g->setFixedSize(g->horizontalHeader()->defaultSectionSize() * Cols + frame,
                        g->verticalHeader()->defaultSectionSize() * Rows + frame);
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);

    HelpBtn = new QToolButton(this);
    HelpBtn->setText(QStringLiteral("?"));
    HelpBtn->setToolTip(tr("Help"));
    ResetBtn = new QPushButton(tr("Reset"), this);
    ResetBtn->setToolTip(tr("Reset Dialog"));
    ApplyBtn = new QPushButton(tr("Apply"), this);
    ApplyBtn->setToolTip(tr("Apply Settings"));
    ApplyBtn->setDefault(true);
    CloseBtn = new QPushButton(tr("Close"), this);
    CloseBtn->setToolTip(tr("Close Dialog"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HelpBtn);
    buttons->addStretch();
    for (QPushButton* b : {ResetBtn, ApplyBtn, CloseBtn})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    GrayGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GrayGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addActions({SetValue, SetColor, Mean, Median, Copy, Paste});
        menu.exec(GrayGrid->viewport()->mapToGlobal(pos));
    });
    auto guarded = [this](void (TEditPixelsDlg::*fn)()) {
        return [this, fn] { RunGuarded(this, [this, fn] { (this->*fn)(); }); };
    };
    connect(SetValue, &QAction::triggered, this, guarded(&TEditPixelsDlg::SetValueExecute));
    connect(SetColor, &QAction::triggered, this, guarded(&TEditPixelsDlg::SetColorExecute));
    connect(Mean, &QAction::triggered, this, guarded(&TEditPixelsDlg::MeanExecute));
    connect(Median, &QAction::triggered, this, guarded(&TEditPixelsDlg::MedianExecute));
    connect(Copy, &QAction::triggered, this, guarded(&TEditPixelsDlg::CopyExecute));
    connect(Paste, &QAction::triggered, this, guarded(&TEditPixelsDlg::PasteExecute));
    connect(ApplyBtn, &QPushButton::clicked, this, guarded(&TEditPixelsDlg::ApplyBtnClick));
    connect(ResetBtn, &QPushButton::clicked, this, guarded(&TEditPixelsDlg::ResetBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(HelpBtn, &QToolButton::clicked, this, [] { ShowHelpTopic(HelpContextId); });
    connect(Radius, &QLineEdit::editingFinished, this, &TEditPixelsDlg::RadiusAcceptText);
    connect(HorzScroll, &QScrollBar::actionTriggered, this, &TEditPixelsDlg::HorzScrollScroll);
    connect(VertScroll, &QScrollBar::actionTriggered, this, &TEditPixelsDlg::VertScrollScroll);
    for (QTableWidget* g : {GrayGrid, RedGrid, GreenGrid, BlueGrid})
        connect(g, &QTableWidget::cellEntered, this, [this, g](int r, int c) { GridMouseMove(g, r, c); });

    if (MainForm) MainForm->RegisterToolForm(this, Mask);
}

TEditPixelsDlg::~TEditPixelsDlg() {
    if (MainForm) MainForm->RegisterToolForm(this, 0);
}

QTableWidget* TEditPixelsDlg::gridOf(int grid) const {
    switch (grid) {
    case gRed:
        return RedGrid;
    case gGreen:
        return GreenGrid;
    case gBlue:
        return BlueGrid;
    default:
        return GrayGrid;
    }
}

int TEditPixelsDlg::visibleGrid() const {
    QWidget* page = PageControl->currentWidget();
    if (page == RedPage) return gRed;
    if (page == GreenPage) return gGreen;
    if (page == BluePage) return gBlue;
    return gGray;
}

std::array<bool, 3> TEditPixelsDlg::checkedChannels() const {
    return {RedChannel->isChecked(), GreenChannel->isChecked(), BlueChannel->isChecked()};
}

QList<QPoint> TEditPixelsDlg::selectedCells(int grid) const {
    QList<QPoint> out;
    for (const QTableWidgetSelectionRange& r : gridOf(grid)->selectedRanges())
        for (int row = std::max(1, r.topRow()); row <= r.bottomRow(); ++row)
            for (int col = std::max(1, r.leftColumn()); col <= r.rightColumn(); ++col)
                out.append(QPoint(col, row));
    return out;
}

void TEditPixelsDlg::showCell(int grid, int row, int column) {
    const Cell& c = cells_[static_cast<std::size_t>(grid)][static_cast<std::size_t>(row)]
                          [static_cast<std::size_t>(column)];
    QString text;
    if (c.present)
        text = grid == gGray ? QString::number(c.value, 'f', 1) : QString::number(static_cast<int>(c.value));
    gridOf(grid)->item(row, column)->setText(text);
}

void TEditPixelsDlg::setCell(int grid, int row, int column, double value) {
    Cell& c = cells_[static_cast<std::size_t>(grid)][static_cast<std::size_t>(row)]
                    [static_cast<std::size_t>(column)];
    if (!c.present) return; // outside the picture
    c.value = value;
    c.edited = true;
    showCell(grid, row, column);
}

void TEditPixelsDlg::clearGrids() {
    cells_ = {};
    for (int g = 0; g < 4; ++g)
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c)
                gridOf(g)->item(r, c)->setText(QString());
}

void TEditPixelsDlg::load(int x, int y) {
    TMDIChild* w = Child;
    if (!w) return;
    setWindowTitle(tr("Edit Pixels - ") + w->windowTitle());
    CentreX = x;
    CentreY = y;
    OriginX = x - HalfCols;
    OriginY = y - HalfRows;
    VertScroll->setValue(y);
    HorzScroll->setValue(x);
    cells_ = {};
    const bool gray = w->IsGray();
    PageControl->setTabVisible(PageControl->indexOf(GrayPage), gray);
    for (QWidget* p : {RedPage, GreenPage, BluePage})
        PageControl->setTabVisible(PageControl->indexOf(p), !gray);
    PageControl->setCurrentWidget(gray ? GrayPage : RedPage);
    SetValue->setEnabled(true);
    SetColor->setEnabled(!gray);
    Mean->setEnabled(gray);
    Median->setEnabled(gray);
    for (QCheckBox* c : {RedChannel, GreenChannel, BlueChannel}) {
        c->setEnabled(!gray);
        if (gray) c->setChecked(false);
    }
    for (int r = 1; r < Rows; ++r)
        for (int c = 1; c < Cols; ++c) {
            const int px = OriginX + c, py = OriginY + r;
            if (gray) {
                cells_[gGray][r][c] = {w->File->data->GetPixel(px, py), true, false};
            } else {
                const QImage& pic = w->Picture();
                if (pic.valid(px, py)) {
                    const uchar* p = pic.constScanLine(py) + 3 * px;
                    cells_[gRed][r][c] = {double(p[2]), true, false};
                    cells_[gGreen][r][c] = {double(p[1]), true, false};
                    cells_[gBlue][r][c] = {double(p[0]), true, false};
                }
            }
        }
    for (int g = 0; g < 4; ++g) {
        QTableWidget* grid = gridOf(g);
        grid->item(0, 0)->setText(QString());
        for (int c = 1; c < Cols; ++c)
            grid->item(0, c)->setText(QString::number(OriginX + c));
        for (int r = 1; r < Rows; ++r)
            grid->item(r, 0)->setText(QString::number(OriginY + r));
        for (int r = 1; r < Rows; ++r)
            for (int c = 1; c < Cols; ++c)
                showCell(g, r, c);
    }
}

void TEditPixelsDlg::ImageNotify(ImageEvent_t e) {
    // A closing window is let go even while hidden, so Apply never reaches it.
    if (e.Code == ieClosing) {
        if (e.Child && e.Child == Child) {
            clearGrids();
            setWindowTitle(tr("Edit Pixels"));
            Child = nullptr;
        }
        return;
    }
    if (!isVisible() || e.Code != ieLeftButtonDown || !e.Child) return;
    Child = e.Child;
    load(e.X, e.Y);
}

void TEditPixelsDlg::FormShow() {
    HalfCols = Cols / 2;
    HalfRows = Rows / 2;
    OriginX = OriginY = 0;
    TMDIChild* w = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!w) return;
    const QSize size = w->ImageSize();
    VertScroll->setRange(0, size.height() - 1);
    HorzScroll->setRange(0, size.width() - 1);
    Child = w;
    load(5, 8);
}

void TEditPixelsDlg::showEvent(QShowEvent* event) {
    TToolForm<QWidget>::showEvent(event);
    RunGuarded(this, [this] { FormShow(); });
}

void TEditPixelsDlg::ResetBtnClick() {
    load(CentreX, CentreY);
}

void TEditPixelsDlg::SetValueExecute() {
    const int grid = visibleGrid();
    const QList<QPoint> sel = selectedCells(grid);
    if (sel.isEmpty()) return;
    QInputDialog query(this);
    query.setWindowTitle(tr("Pixel Value"));
    query.setLabelText(tr("Enter the value to be entered in the grid."));
    query.setTextValue(gridOf(grid)->item(sel.first().y(), sel.first().x())->text());
    if (ModalService::exec(&query) != QDialog::Accepted) return;
    const double v = parseNumber(query.textValue());
    if (grid == gGray) {
        for (const QPoint& p : sel)
            setCell(gGray, p.y(), p.x(), v);
        return;
    }
    const double level = _RoundToInt(_Threshold(v, 0.0, 255.0));
    const std::array<bool, 3> on = checkedChannels();
    for (int ch = 0; ch < 3; ++ch)
        if (on[ch])
            for (const QPoint& p : sel)
                setCell(gRed + ch, p.y(), p.x(), level);
}

void TEditPixelsDlg::SetColorExecute() {
    const int grid = visibleGrid();
    if (grid == gGray) return;
    const QList<QPoint> sel = selectedCells(grid);
    if (sel.isEmpty()) return;
    QColorDialog dialog(this);
    if (ModalService::exec(&dialog) != QDialog::Accepted) return;
    const QColor c = dialog.currentColor();
    const int rgb[3] = {c.red(), c.green(), c.blue()};
    const std::array<bool, 3> on = checkedChannels();
    for (int ch = 0; ch < 3; ++ch)
        if (on[ch])
            for (const QPoint& p : sel)
                setCell(gRed + ch, p.y(), p.x(), rgb[ch]);
}

void TEditPixelsDlg::meanOrMedian(bool median) {
    TMDIChild* w = Child;
    if (!w || !w->IsGray() || visibleGrid() != gGray) return;
    const int r = RadiusValue();
    for (const QPoint& p : selectedCells(gGray)) {
        const int px = OriginX + p.x(), py = OriginY + p.y();
        const TRect rect{px - r, py - r, px + r, py + r};
        double mean = 0, med = 0;
        GrayEngine->RegionStatistics(w->File.get(), &rect, &mean, &med, nullptr, nullptr, nullptr);
        setCell(gGray, p.y(), p.x(), median ? med : mean);
    }
}

void TEditPixelsDlg::MeanExecute() {
    meanOrMedian(false);
}

void TEditPixelsDlg::MedianExecute() {
    meanOrMedian(true);
}

void TEditPixelsDlg::CopyExecute() {
    const int grid = visibleGrid();
    const QList<QPoint> sel = selectedCells(grid);
    if (sel.isEmpty()) return;
    const QPoint p = sel.first();
    if (grid == gGray) {
        CopiedValue = cells_[gGray][p.y()][p.x()].value;
        return;
    }
    if (!cells_[gRed][p.y()][p.x()].present) throw EConvertError("'' is not a valid integer value");
    for (int ch = 0; ch < 3; ++ch)
        CopiedColor[ch] = static_cast<int>(cells_[gRed + ch][p.y()][p.x()].value);
}

void TEditPixelsDlg::PasteExecute() {
    const int grid = visibleGrid();
    const QList<QPoint> sel = selectedCells(grid);
    if (grid == gGray) {
        for (const QPoint& p : sel)
            setCell(gGray, p.y(), p.x(), CopiedValue);
        return;
    }
    const std::array<bool, 3> on = checkedChannels();
    for (int ch = 0; ch < 3; ++ch)
        if (on[ch])
            for (const QPoint& p : sel)
                setCell(gRed + ch, p.y(), p.x(), CopiedColor[ch]);
}

void TEditPixelsDlg::RadiusAcceptText() {
    const QByteArray b = Radius->text().trimmed().toLatin1();
    double v = 0;
    auto [p, ec] = std::from_chars(b.constData(), b.constData() + b.size(), v);
    if (b.isEmpty() || ec != std::errc() || p != b.constData() + b.size() || std::isnan(v)) {
        Radius->setText(lastRadius_); // refused silently
        return;
    }
    if (v > 32)
        Radius->setText(QStringLiteral("32"));
    else if (v < 1)
        Radius->setText(QStringLiteral("1"));
    lastRadius_ = Radius->text();
}

int TEditPixelsDlg::RadiusValue() {
    RadiusAcceptText();
    return std::clamp(static_cast<int>(parseNumber(Radius->text())), 1, 32);
}

namespace {

int scrolled(int centre, int action, int page, const QScrollBar* bar) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return centre - 1;
    case QAbstractSlider::SliderSingleStepAdd:
        return centre + 1;
    case QAbstractSlider::SliderPageStepSub:
        return centre - page;
    case QAbstractSlider::SliderPageStepAdd:
        return centre + page;
    case QAbstractSlider::SliderToMinimum:
        return 0;
    case QAbstractSlider::SliderToMaximum:
        return bar->maximum();
    case QAbstractSlider::SliderMove:
        return bar->sliderPosition();
    default:
        return centre;
    }
}

} // namespace

void TEditPixelsDlg::HorzScrollScroll(int action) {
    if (!Child) return;
    const int x = scrolled(CentreX, action, Cols, HorzScroll);
    load(x, CentreY);
}

void TEditPixelsDlg::VertScrollScroll(int action) {
    if (!Child) return;
    const int y = scrolled(CentreY, action, Rows, VertScroll);
    load(CentreX, y);
}

void TEditPixelsDlg::GridMouseMove(QTableWidget* grid, int row, int column) {
    TMDIChild* w = Child;
    if (!w) return;
    if (grid != GrayGrid) {
        grid->setToolTip(QStringLiteral("RGB = (%1,%2,%3)")
                             .arg(RedGrid->item(row, column)->text(), GreenGrid->item(row, column)->text(),
                                  BlueGrid->item(row, column)->text()));
    }
    w->Notify(ieMouseMove, OriginX + column, OriginY + row);
}

void TEditPixelsDlg::ApplyBtnClick() {
    TMDIChild* w = Child;
    if (!w) return;
    const std::array<Grid, 4> cells = cells_;
    const int ox = OriginX, oy = OriginY;
    ImageCommand cmd;
    cmd.caption = QStringLiteral("Edit Pixels");
    cmd.gray = [cells, ox, oy](CCDFile& doc) {
        for (int c = 1; c < Cols; ++c)
            for (int r = 1; r < Rows; ++r)
                if (cells[gGray][r][c].edited)
                    doc.data->SetPixel(ox + c, oy + r, static_cast<float>(cells[gGray][r][c].value));
        doc.UpdateHeader(true);
    };
    cmd.color = [cells, ox, oy](QImage& pic) {
        for (int c = 1; c < Cols; ++c)
            for (int r = 1; r < Rows; ++r) {
                const int px = ox + c, py = oy + r;
                if (!pic.valid(px, py)) continue;
                uchar* p = pic.scanLine(py) + 3 * px;
                // Channel bytes: blue 0, green 1, red 2.
                const int byteOf[4] = {0, 2, 1, 0};
                for (int g = gRed; g <= gBlue; ++g)
                    if (cells[g][r][c].edited) p[byteOf[g]] = static_cast<uchar>(cells[g][r][c].value);
            }
    };
    RunImageCommand(cmd, w);
    // The grid now shows what the image holds.
    for (auto& grid : cells_)
        for (auto& row : grid)
            for (Cell& c : row)
                c.edited = false;
}

TEditPixelsDlg* EditPixelsDlg() {
    static QPointer<TEditPixelsDlg> form;
    if (!form) form = new TEditPixelsDlg(MainForm);
    return form;
}

void EditPixelsExecute() {
    TEditPixelsDlg* form = EditPixelsDlg();
    if (form->isVisible()) form->FormShow();
    form->show();
    form->raise();
}
