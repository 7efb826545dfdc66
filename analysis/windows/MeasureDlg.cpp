#include "MeasureDlg.h"

#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandGuard.h"
#include "DialogButtons.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "ModalService.h"
#include "PhotometryDlg.h"
#include "PreviewPane.h"
#include "ReportPage.h"
#include "VexiImage.h"
#include "vexu.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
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

namespace {


} // namespace

TMeasureDlg::TMeasureDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setWindowTitle(QStringLiteral("Measure"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetHelpContext(HelpContextId);
    resize(760, 560);

    Pages = new QTabWidget(this);
    auto* imagesPage = new QWidget(Pages);
    Preview = MakeMarkerPreview(imagesPage, [this](QPainter& p, int index) { drawMarkers(p, index); });
    ZoomGrid = new QLabel(imagesPage);
    ZoomGrid->setFixedSize(33, 33);
    ZoomGrid->setPixmap(QPixmap::fromImage(ZoomGridPicture(QImage(), 0, 0)));

    Operation = new QComboBox(imagesPage);
    Operation->setObjectName(QStringLiteral("Operation"));
    Operation->addItems({"Centroid and FWHM", "Separation Distance & Angle", "Image Statistics"});
    RefPointBtn = new QToolButton(imagesPage);
    RefPointBtn->setObjectName(QStringLiteral("RefPointBtn"));
    RefPointBtn->setText(QStringLiteral("Ref"));
    RefPointBtn->setToolTip(QStringLiteral("Reference Point"));
    ObjectBtn = new QToolButton(imagesPage);
    ObjectBtn->setObjectName(QStringLiteral("ObjectBtn"));
    ObjectBtn->setText(QStringLiteral("Obj"));
    ObjectBtn->setToolTip(QStringLiteral("Object"));
    auto* group = new QButtonGroup(this);
    for (QToolButton* b : {RefPointBtn, ObjectBtn}) {
        b->setCheckable(true);
        group->addButton(b);
    }
    ObjectBtn->setChecked(true);
    RefPointBtn->setEnabled(false);
    ImageRegPointsClearBtn = new QPushButton(QStringLiteral("Clear"), imagesPage);
    AlignOnCentroid = new QCheckBox(QStringLiteral("Align on centroid"), imagesPage);
    AlignOnCentroid->setChecked(true);
    ShowLabels = new QCheckBox(QStringLiteral("Show labels"), imagesPage);
    ShowLabels->setChecked(true);
    CopyBtn = new QPushButton(QStringLiteral("Copy"), imagesPage);

    auto* points = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{RefPointBtn, ObjectBtn, ImageRegPointsClearBtn})
        points->addWidget(w);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Measure:"), Operation);
    form->addRow(points);
    form->addRow(AlignOnCentroid);
    form->addRow(ShowLabels);
    Aperture.Build(imagesPage, form);
    auto* side = new QVBoxLayout;
    side->addWidget(ZoomGrid);
    side->addLayout(form);
    side->addWidget(CopyBtn);
    side->addStretch(1);
    auto* imagesLayout = new QHBoxLayout(imagesPage);
    imagesLayout->addWidget(Preview, 1);
    imagesLayout->addLayout(side);
    Pages->addTab(imagesPage, QStringLiteral("Images"));
    Results = new TReportPage(QStringLiteral("Measure Results"), Pages);
    Pages->addTab(Results, QStringLiteral("Results"));

    CloseBtn = MakeButton(this, "CloseBtn", QStringLiteral("Close"));
    HelpBtn = MakeHelpToolButton(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    AddButtonRow(layout, HelpBtn, {CloseBtn});

    connect(Preview, &PreviewPane::imageMouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
                RunGuarded(this, [&] { PreviewMouseDown(button, x, y); });
            });
    connect(Preview, &PreviewPane::imageMouseMove, this, [this](int x, int y) {
        ZoomGrid->setPixmap(QPixmap::fromImage(ZoomGridPicture(Preview->ShownPicture(), x, y)));
    });
    connect(Operation, &QComboBox::currentIndexChanged, this, [this] { OperationChange(); });
    connect(ShowLabels, &QCheckBox::toggled, this, [this] { Preview->ShowCurrent(); });
    connect(ImageRegPointsClearBtn, &QPushButton::clicked, this, GuardedSlot(this, &TMeasureDlg::ImageRegPointsClearBtnClick));
    connect(CopyBtn, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setImage(Preview->ShownPicture()); });
    connect(Pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1) RunGuarded(this, [this] { ResultsPageShow(); });
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QToolButton::clicked, this, [] { ShowHelpTopic(HelpContextId); });
}

TMeasureDlg::~TMeasureDlg() = default;

ApertureSettings TMeasureDlg::Settings() const {
    return Aperture.Settings(AlignOnCentroid->isChecked());
}

void TMeasureDlg::FormShow() {
    BusyCursor busy;
    images_.clear();
    windows_.clear();
    std::vector<std::pair<Measure_, QPointer<TMDIChild>>> list;
    if (MainForm)
        for (QMdiSubWindow* w : MainForm->MdiArea->subWindowList(QMdiArea::StackingOrder))
            if (auto* c = qobject_cast<TMDIChild*>(w); c && c->IsGray()) {
                Measure_ m;
                m.doc = c->File.get();
                m.caption = c->windowTitle();
                list.emplace_back(m, c);
            }
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.first.caption.toUtf8() < b.first.caption.toUtf8(); });
    QList<TMDIChild*> windows;
    for (auto& [m, c] : list) {
        images_.push_back(m);
        windows_.push_back(c);
        windows.push_back(c);
    }
    Preview->SetWindows(windows);
}

void TMeasureDlg::OperationChange() {
    if (Operation->currentIndex() == photometry::moDistanceAngle) {
        RefPointBtn->setEnabled(true);
        RefPointBtn->setChecked(true);
    } else {
        RefPointBtn->setEnabled(false);
        ObjectBtn->setChecked(true);
    }
    Preview->ShowCurrent();
}

void TMeasureDlg::relabel(Measure_& image) {
    for (std::size_t j = 0; j < image.objects.size(); ++j) image.objects[j].label = QString::number(j);
}

void TMeasureDlg::PreviewMouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton) return;
    const int index = Preview->CurrentIndex();
    if (index < 0 || index >= static_cast<int>(images_.size()) || !windows_[static_cast<std::size_t>(index)]) return;
    Measure_& image = images_[static_cast<std::size_t>(index)];
    const ApertureSettings s = Settings();
    Object_ o;
    o.x = x;
    o.y = y;
    if (s.alignOnCentroid) {
        double cx = -1, cy = -1, bg = 0;
        GrayEngine->FindCentroid(image.doc, x, y, s.diskRadius, s.ringInside, s.ringOutside, s.background, &cx, &cy,
                                 &bg);
        o.x = cx;
        o.y = cy;
        o.background = bg;
    }
    if (o.x == -1.0 || o.y == -1.0) return;
    const int op = Operation->currentIndex();
    if (op == photometry::moDistanceAngle && RefPointBtn->isChecked()) {
        // A reference replaces the former reference; it never overwrites an
        // object clicked before any reference was placed.
        if (image.hasReference && !image.objects.empty())
            image.objects[0] = o;
        else
            image.objects.insert(image.objects.begin(), o);
        image.hasReference = true;
        relabel(image);
    } else if (op != photometry::moStatistics) {
        image.objects.push_back(o);
        relabel(image);
    }
    Preview->ShowCurrent();
    windows_[static_cast<std::size_t>(index)]->Notify(ieLeftButtonDown, x, y);
}

void TMeasureDlg::ImageRegPointsClearBtnClick() {
    const int index = Preview->CurrentIndex();
    if (index < 0 || index >= static_cast<int>(images_.size())) return;
    images_[static_cast<std::size_t>(index)].objects.clear();
    images_[static_cast<std::size_t>(index)].hasReference = false;
    Preview->ShowCurrent();
}

void TMeasureDlg::drawMarkers(QPainter& p, int index) {
    if (index < 0 || index >= static_cast<int>(images_.size())) return;
    const int op = Operation->currentIndex();
    if (op == photometry::moStatistics) return;
    const int r = Aperture.DiskRadius->value();
    const Measure_& image = images_[static_cast<std::size_t>(index)];
    for (std::size_t j = 0; j < image.objects.size(); ++j) {
        const Object_& o = image.objects[j];
        if (o.x == -1.0 && o.y == -1.0) continue;
        const QPointF centre(_RoundToInt(o.x) + 0.5, _RoundToInt(o.y) + 0.5);
        if (op == photometry::moDistanceAngle && j == 0) {
            Preview->DrawMark(p, centre, {r}, QString(), PreviewPane::MarkShape::Square);
            continue;
        }
        Preview->DrawMark(p, centre, {r}, ShowLabels->isChecked() ? o.label : QString());
    }
}

void TMeasureDlg::ResultsPageShow() {
    Results->SetLines(photometry::MeasureReport(images_, Operation->currentIndex(), Operation->currentText(),
                                                Settings(), Aperture.BackgroundMethod->currentText(),
                                                QDateTime::currentDateTime()));
}

void AnalyzeMeasureExecute() {
    TMeasureDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
