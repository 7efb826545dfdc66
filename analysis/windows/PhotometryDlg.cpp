#include "PhotometryDlg.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChartPanel.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "DialogButtons.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "PreviewPane.h"
#include "ReportPage.h"
#include "vexu.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QValueAxis>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

QImage ZoomGridPicture(const QImage& picture, int x, int y) {
    QImage grid(33, 33, QImage::Format_RGB32);
    grid.fill(Qt::black);
    if (picture.isNull()) return grid;
    QPainter p(&grid);
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 11; ++c) {
            const int px = x + c - 5, py = y + r - 5;
            if (px < 0 || py < 0 || px >= picture.width() || py >= picture.height()) continue;
            p.fillRect(c * 3, r * 3, 3, 3, picture.pixelColor(px, py));
        }
    return grid;
}

namespace {


QToolButton* starButton(QWidget* parent, const char* name, const char* text, const char* hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(text));
    b->setToolTip(QString::fromLatin1(hint));
    b->setCheckable(true);
    return b;
}

} // namespace

TPhotometryDlg::TPhotometryDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setWindowTitle(QStringLiteral("Photometry"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetHelpContext(HelpContextId);
    resize(760, 560);

    Pages = new QTabWidget(this);
    auto* imagesPage = new QWidget(Pages);
    Preview = MakeMarkerPreview(imagesPage, [this](QPainter& p, int index) { drawMarkers(p, index); });
    ZoomGrid = new QLabel(imagesPage);
    ZoomGrid->setObjectName(QStringLiteral("ZoomGrid"));
    ZoomGrid->setFixedSize(33, 33);
    ZoomGrid->setPixmap(QPixmap::fromImage(ZoomGridPicture(QImage(), 0, 0)));

    Method = new QComboBox(imagesPage);
    Method->setObjectName(QStringLiteral("Method"));
    Method->addItem(QStringLiteral("Differential (Manual)"));
    ComparisonBtn = starButton(imagesPage, "ComparisonBtn", "C", "Comparison Star");
    VariableBtn = starButton(imagesPage, "VariableBtn", "V", "Variable");
    CheckBtn = starButton(imagesPage, "CheckBtn", "K", "Check Star");
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QToolButton* b : {ComparisonBtn, VariableBtn, CheckBtn}) group->addButton(b);
    ComparisonBtn->setChecked(true);
    MarkersClearBtn = new QPushButton(QStringLiteral("Clear"), imagesPage);
    MarkersClearBtn->setObjectName(QStringLiteral("MarkersClearBtn"));
    AlignOnCentroid = new QCheckBox(QStringLiteral("Align on centroid"), imagesPage);
    AlignOnCentroid->setObjectName(QStringLiteral("AlignOnCentroid"));
    AlignOnCentroid->setChecked(true);
    SortBy = new QComboBox(imagesPage);
    SortBy->setObjectName(QStringLiteral("SortBy"));
    SortBy->addItems({"File Name", "File Date and Time", "Observation Date and Time"});
    CopyBtn = new QPushButton(QStringLiteral("Copy"), imagesPage);
    CopyBtn->setObjectName(QStringLiteral("CopyBtn"));

    auto* stars = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{ComparisonBtn, VariableBtn, CheckBtn, MarkersClearBtn})
        stars->addWidget(w);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Method:"), Method);
    form->addRow(stars);
    form->addRow(AlignOnCentroid);
    Aperture.Build(imagesPage, form);
    form->addRow(QStringLiteral("Sort images by:"), SortBy);
    auto* side = new QVBoxLayout;
    side->addWidget(ZoomGrid);
    side->addLayout(form);
    side->addWidget(CopyBtn);
    side->addStretch(1);
    auto* imagesLayout = new QHBoxLayout(imagesPage);
    imagesLayout->addWidget(Preview, 1);
    imagesLayout->addLayout(side);
    Pages->addTab(imagesPage, QStringLiteral("Images"));

    Results = new TReportPage(QStringLiteral("Photometry Results"), Pages);
    Pages->addTab(Results, QStringLiteral("Results"));

    auto* graphPage = new QWidget(Pages);
    PhotometryGraph = new TChartPanel(graphPage);
    PhotometryGraph->setObjectName(QStringLiteral("PhotometryGraph"));
    PhotometryGraph->SetTitle(QStringLiteral("Differential Magnitude Plot"));
    PhotometryGraph->SetAxisTitles(QStringLiteral("Frame Number"), QStringLiteral("Differential Magnitude"));
    // Markers large enough to see one point of a series on its own.
    for (const auto& [name, colour] : {std::pair{QStringLiteral("V-C"), QColor(Qt::black)},
                                       std::pair{QStringLiteral("K-C"), QColor(64, 128, 128)}}) {
        QLineSeries* s = PhotometryGraph->AddSeries(name, colour);
        s->setPointsVisible(true);
        s->setMarkerSize(MarkerSize);
    }
    PhotometryGraph->SetLegendVisible(false);
    PhotometryGraph->SetRangePadding(0.05);
    // Dates reduced by the base need their decimals; the labels stand upright.
    for (QAbstractAxis* axis : PhotometryGraph->chart()->axes(Qt::Horizontal))
        if (auto* values = qobject_cast<QValueAxis*>(axis)) {
            values->setLabelFormat(QStringLiteral("%.6f"));
            values->setLabelsAngle(-90);
        }
    GraphOptionsBtn = new QPushButton(QStringLiteral("Options"), graphPage);
    GraphCopyBtn = new QPushButton(QStringLiteral("Copy"), graphPage);
    auto* graphButtons = new QHBoxLayout;
    graphButtons->addWidget(GraphOptionsBtn);
    graphButtons->addWidget(GraphCopyBtn);
    graphButtons->addStretch(1);
    auto* graphLayout = new QVBoxLayout(graphPage);
    graphLayout->addWidget(PhotometryGraph, 1);
    graphLayout->addLayout(graphButtons);
    Pages->addTab(graphPage, QStringLiteral("Graph"));

    CloseBtn = MakeButton(this, "CloseBtn", QStringLiteral("Close"));
    HelpBtn = MakeHelpToolButton(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    AddButtonRow(layout, HelpBtn, {CloseBtn});

    connect(Preview, &PreviewPane::imageMouseDown, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
                RunGuarded(this, [&] { PreviewMouseDown(x, y); });
            });
    connect(Preview, &PreviewPane::imageMouseMove, this, [this](int x, int y) {
        ZoomGrid->setPixmap(QPixmap::fromImage(ZoomGridPicture(Preview->ShownPicture(), x, y)));
    });
    connect(SortBy, &QComboBox::currentIndexChanged, this, [this] { SortByChange(); });
    connect(MarkersClearBtn, &QPushButton::clicked, this, GuardedSlot(this, &TPhotometryDlg::MarkersClearBtnClick));
    connect(CopyBtn, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setImage(Preview->ShownPicture()); });
    connect(Pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1) ResultsPageShow();
        if (page == 2) GraphPageShow();
    });
    connect(GraphOptionsBtn, &QPushButton::clicked, this,
            [this] { PhotometryGraph->ShowOptions(QStringLiteral("Photometry Graphing Tools")); });
    connect(GraphCopyBtn, &QPushButton::clicked, this, [this] { PhotometryGraph->CopyToClipboard(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QToolButton::clicked, this, [] { ShowHelpTopic(HelpContextId); });
}

TPhotometryDlg::~TPhotometryDlg() = default;

ApertureSettings TPhotometryDlg::Settings() const {
    return Aperture.Settings(AlignOnCentroid->isChecked());
}

void TPhotometryDlg::FormShow() {
    BusyCursor busy;
    images_.clear();
    windows_.clear();
    if (MainForm)
        for (QMdiSubWindow* w : MainForm->MdiArea->subWindowList(QMdiArea::StackingOrder))
            if (auto* c = qobject_cast<TMDIChild*>(w); c && c->IsGray()) {
                Photometry_ p;
                p.doc = c->File.get();
                p.caption = c->windowTitle();
                p.documentType = c->ImageType;
                images_.push_back(p);
                windows_.emplace_back(c);
            }
    sortImages();
}

void TPhotometryDlg::sortImages() {
    std::vector<std::size_t> order(images_.size());
    std::iota(order.begin(), order.end(), 0);
    const int key = SortBy->currentIndex();
    auto fileTime = [this](std::size_t i) {
        const TMDIChild* c = windows_[i];
        const QFileInfo info(c ? QString::fromStdString(c->FileName) : QString());
        // A window without a file on disk sorts first.
        return info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (key == 1) return fileTime(a) < fileTime(b);
        if (key == 2) return photometry::ObservationJD(images_[a].doc) < photometry::ObservationJD(images_[b].doc);
        return images_[a].caption.toUtf8() < images_[b].caption.toUtf8();
    });
    std::vector<Photometry_> images;
    std::vector<QPointer<TMDIChild>> windows;
    QList<TMDIChild*> list;
    for (std::size_t i : order) {
        images.push_back(images_[i]);
        windows.push_back(windows_[i]);
        list.push_back(windows_[i]);
    }
    images_ = std::move(images);
    windows_ = std::move(windows);
    Preview->SetWindows(list);
}

void TPhotometryDlg::SortByChange() { sortImages(); }

void TPhotometryDlg::PreviewMouseDown(int x, int y) {
    const int index = Preview->CurrentIndex();
    if (index < 0 || index >= static_cast<int>(images_.size()) || !windows_[static_cast<std::size_t>(index)]) return;
    Photometry_& image = images_[static_cast<std::size_t>(index)];
    const int which = ComparisonBtn->isChecked() ? Photometry_::Comparison
                      : VariableBtn->isChecked() ? Photometry_::Variable
                                                 : Photometry_::Check;
    Object_ star = image.stars[which];
    if (!photometry::MeasureStar(image.doc, x, y, Settings(), &star)) return;
    star.magnitude = which == Photometry_::Comparison ? 0.0 : UnmeasuredMagnitude;
    image.stars[which] = star;
    if (which != Photometry_::Comparison && !image.stars[Photometry_::Comparison].Measured()) {
        MessageService::error(this, QStringLiteral("You must first select a comparison star."));
        return;
    }
    // A new comparison star changes the other two stars' magnitudes as well.
    photometry::UpdateMagnitudes(&image);
    if (which == Photometry_::Variable) windows_[static_cast<std::size_t>(index)]->Notify(ieLeftButtonDown, x, y);
    Preview->ShowCurrent();
}

void TPhotometryDlg::MarkersClearBtnClick() {
    const int index = Preview->CurrentIndex();
    if (index < 0 || index >= static_cast<int>(images_.size())) return;
    for (Object_& o : images_[static_cast<std::size_t>(index)].stars) o = Object_();
    Preview->ShowCurrent();
}

void TPhotometryDlg::drawMarkers(QPainter& p, int index) {
    if (index < 0 || index >= static_cast<int>(images_.size())) return;
    const ApertureSettings s = Settings();
    static const char* const letters[3] = {"C", "V", "K"};
    for (int i = 0; i < 3; ++i) {
        const Object_& o = images_[static_cast<std::size_t>(index)].stars[i];
        if (!o.Measured()) continue;
        const QPointF centre(_RoundToInt(o.x) + 0.5, _RoundToInt(o.y) + 0.5);
        Preview->DrawMark(p, centre, {s.diskRadius, s.ringInside, s.ringOutside}, QString::fromLatin1(letters[i]));
    }
}

void TPhotometryDlg::ResultsPageShow() {
    Results->SetLines(photometry::PhotometryReport(images_, Settings(), Method->currentText(),
                                                   Aperture.BackgroundMethod->currentText(), QDateTime::currentDateTime()));
}

void TPhotometryDlg::GraphPageShow() {
    const photometry::GraphData g = photometry::PhotometryGraph(images_);
    PhotometryGraph->SetAxisTitles(g.bottomTitle, QStringLiteral("Differential Magnitude"));
    // Frame numbers are whole; dates reduced by the base keep their decimals.
    const bool frames = g.bottomTitle == QStringLiteral("Frame Number");
    for (QAbstractAxis* axis : PhotometryGraph->chart()->axes(Qt::Horizontal))
        if (auto* values = qobject_cast<QValueAxis*>(axis); values && !frames)
            values->setLabelFormat(QStringLiteral("%.6f"));
    PhotometryGraph->SetWholeNumbers(Qt::Horizontal, frames);
    PhotometryGraph->SetPoints(0, g.variable);
    PhotometryGraph->SetPoints(1, g.check);
}

void AnalyzePhotometryExecute() {
    TPhotometryDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
