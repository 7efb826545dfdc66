#include "Align.h"
#include "AtomicFile.h"

#include "BorderFill.h"
#include "BusyCursor.h"
#include "CCDFile.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "CommandGuard.h"
#include "DialogButtons.h"
#include "Exception.h"
#include "FileDialogService.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "MessageService.h"
#include "ModalService.h"
#include "PreviewPane.h"
#include "SharedPrinter.h"
#include "ReportDate.h"
#include "vexu.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QMdiArea>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QSpinBox* radius(QWidget* parent, const char* name, int value) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(1, 30);
    s->setValue(value);
    return s;
}

QComboBox* list(QWidget* parent, const char* name, const QStringList& items, int chosen) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setCurrentIndex(chosen);
    return c;
}

QString point(VexiImage::RegistrationPoint p) {
    return QStringLiteral("(%1, %2)").arg(p.x, 0, 'f', 2).arg(p.y, 0, 'f', 2);
}

} // namespace

TAlignDlg::TAlignDlg(QWidget* owner) : TToolForm<QDialog>(owner) {
    setWindowTitle(QStringLiteral("Align"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    SetHelpContext(HelpContextId);
    setMinimumSize(649, 558);

    Pages = new QTabWidget(this);
    auto* images = new QWidget(Pages);
    Preview = new PreviewPane(images);
    Preview->View()->setZoomMode(ImageScrollBox::zmFullPage);

    MasterImage = list(images, "MasterImage", {}, -1);
    AlignMethod = list(images, "AlignMethod", {"Shift Only", "Shift, Scale, and Rotate"}, 0);
    Interpolation = list(images, "Interpolation", {"Nearest Neighbor", "Linear", "Cubic"}, 2);
    RefPoint1Btn = new QToolButton(images);
    RefPoint1Btn->setObjectName(QStringLiteral("RefPoint1Btn"));
    RefPoint1Btn->setText(QStringLiteral("Registration Point #1"));
    RefPoint1Btn->setCheckable(true);
    RefPoint1Btn->setChecked(true);
    RefPoint2Btn = new QToolButton(images);
    RefPoint2Btn->setObjectName(QStringLiteral("RefPoint2Btn"));
    RefPoint2Btn->setText(QStringLiteral("Registration Point #2"));
    RefPoint2Btn->setCheckable(true);
    RefPoint2Btn->setEnabled(false);
    auto* refGroup = new QButtonGroup(this);
    refGroup->setExclusive(true);
    refGroup->addButton(RefPoint1Btn);
    refGroup->addButton(RefPoint2Btn);
    ImageRegPointsClearBtn = MakeButton(images, "ImageRegPointsClearBtn", QStringLiteral("Clear"));
    AlignOnCentroid = new QCheckBox(QStringLiteral("Align on centroid"), images);
    AlignOnCentroid->setObjectName(QStringLiteral("AlignOnCentroid"));
    AlignOnCentroid->setChecked(true);
    DiskRadius = radius(images, "DiskRadius", 6);
    RingInsideRadius = radius(images, "RingInsideRadius", 9);
    RingOutsideRadius = radius(images, "RingOutsideRadius", 12);
    BackgroundMethod = list(images, "BackgroundMethod", {"Minimum", "Mean", "Median"}, 2);
    Fill = new TBorderFillBox(images);

    auto* settings = new QFormLayout;
    settings->addRow(QStringLiteral("Master image:"), MasterImage);
    settings->addRow(QStringLiteral("Alignment method:"), AlignMethod);
    settings->addRow(QStringLiteral("Interpolation:"), Interpolation);
    auto* points = new QGroupBox(QStringLiteral("Registration points"), images);
    auto* pointsLayout = new QVBoxLayout(points);
    pointsLayout->addWidget(RefPoint1Btn);
    pointsLayout->addWidget(RefPoint2Btn);
    pointsLayout->addWidget(ImageRegPointsClearBtn);
    pointsLayout->addWidget(AlignOnCentroid);
    auto* aperture = new QGroupBox(QStringLiteral("Centroid aperture"), images);
    auto* apertureForm = new QFormLayout(aperture);
    apertureForm->addRow(QStringLiteral("Central disk radius:"), DiskRadius);
    apertureForm->addRow(QStringLiteral("Ring inside radius:"), RingInsideRadius);
    apertureForm->addRow(QStringLiteral("Ring outside radius:"), RingOutsideRadius);
    apertureForm->addRow(QStringLiteral("Background:"), BackgroundMethod);
    auto* side = new QVBoxLayout;
    side->addLayout(settings);
    side->addWidget(points);
    side->addWidget(aperture);
    side->addWidget(Fill);
    side->addStretch(1);
    auto* imagesLayout = new QHBoxLayout(images);
    imagesLayout->addWidget(Preview, 1);
    imagesLayout->addLayout(side);
    Pages->addTab(images, QStringLiteral("Images"));

    auto* results = new QWidget(Pages);
    Results = new QPlainTextEdit(results);
    Results->setObjectName(QStringLiteral("Results"));
    Results->setReadOnly(true);
    Results->setLineWrapMode(QPlainTextEdit::NoWrap);
    Results->setFont(QFont(QStringLiteral("Courier New"), 9));
    SaveResultsBtn = MakeButton(results, "SaveResultsBtn", QStringLiteral("Save"));
    ResultsCopyBtn =
        MakeButton(results, "ResultsCopyBtn", QStringLiteral("Copy"), QStringLiteral("Copy to Clipboard"));
    SelectAllBtn =
        MakeButton(results, "SelectAllBtn", QStringLiteral("Select All"), QStringLiteral("Select All Text"));
    ResultsPrintBtn =
        MakeButton(results, "ResultsPrintBtn", QStringLiteral("Print"), QStringLiteral("Print Results"));
    auto* resultButtons = new QHBoxLayout;
    resultButtons->addWidget(SaveResultsBtn);
    resultButtons->addWidget(ResultsCopyBtn);
    resultButtons->addWidget(SelectAllBtn);
    resultButtons->addWidget(ResultsPrintBtn);
    resultButtons->addStretch(1);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->addWidget(Results, 1);
    resultsLayout->addLayout(resultButtons);
    Pages->addTab(results, QStringLiteral("Results"));

    ApplyBtn = new QPushButton(QStringLiteral("&Apply"), this);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    ApplyBtn->setDefault(true);
    CloseBtn = MakeButton(this, "CloseBtn", QStringLiteral("Close"));
    HelpBtn = MakeHelpToolButton(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    AddButtonRow(layout, HelpBtn, {ApplyBtn, CloseBtn});

    Fill->ShowGray(nullptr);
    Fill->SelectRule(TBorderFillBox::Median, false);

    Preview->SetOverlay([this](QPainter& p, int index) { drawPoints(p, index); });
    connect(Preview, &PreviewPane::currentChanged, this, &TAlignDlg::currentChanged);
    connect(Preview, &PreviewPane::imageMouseDown, this, &TAlignDlg::PreviewImageMouseDown);
    connect(AlignMethod, &QComboBox::currentIndexChanged, this, &TAlignDlg::AlignMethodChange);
    connect(ImageRegPointsClearBtn, &QPushButton::clicked, this, GuardedSlot(this, &TAlignDlg::ImageRegPointsClearBtnClick));
    connect(Fill->BorderFill, &QComboBox::currentIndexChanged, this, &TAlignDlg::BorderFillChange);
    connect(Fill, &TBorderFillBox::valueTyped, this, [this](double v) {
        // A typed value fills this image.
        if (Alignment_* e = current()) {
            e->fill = static_cast<float>(v);
            e->fillTaken = true;
        }
    });
    connect(Pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1) ResultsPageShow();
    });
    connect(SaveResultsBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SaveResultsBtnClick(); }); });
    connect(ResultsCopyBtn, &QPushButton::clicked, this, GuardedSlot(this, &TAlignDlg::ResultsCopyBtnClick));
    connect(SelectAllBtn, &QPushButton::clicked, this, GuardedSlot(this, &TAlignDlg::SelectAllBtnClick));
    connect(ResultsPrintBtn, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { ResultsPrintBtnClick(); }); });
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ApplyBtnClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this, GuardedSlot(this, &TAlignDlg::CloseBtnClick));
    connect(HelpBtn, &QToolButton::clicked, this, GuardedSlot(this, &TAlignDlg::HelpBtnClick));
}

TAlignDlg::~TAlignDlg() = default;

Alignment_* TAlignDlg::current() {
    const int i = Preview->CurrentIndex();
    if (i < 0 || i >= static_cast<int>(entries_.size())) return nullptr;
    return &entries_[static_cast<std::size_t>(i)];
}

void TAlignDlg::FormShow() {
    BusyCursor busy;
    QList<TMDIChild*> windows;
    if (MainForm)
        for (QMdiSubWindow* w : MainForm->MdiArea->subWindowList(QMdiArea::StackingOrder))
            if (auto* c = qobject_cast<TMDIChild*>(w); c && c->IsGray()) windows.push_back(c);
    // One order for the master list and the preview, so an index names the
    // same window in both.
    std::sort(windows.begin(), windows.end(),
              [](const TMDIChild* a, const TMDIChild* b) { return a->windowTitle() < b->windowTitle(); });
    entries_.clear();
    for (TMDIChild* c : windows) {
        Alignment_ e;
        e.window = c;
        entries_.push_back(e);
    }
    MasterImage->clear();
    for (TMDIChild* c : windows) MasterImage->addItem(c->windowTitle());
    MasterImage->setCurrentIndex(windows.isEmpty() ? -1 : 0);
    Fill->SelectRule(TBorderFillBox::Median, false);
    Preview->SetWindows(windows);
}

void TAlignDlg::currentChanged(int) {
    // The fill rule is applied to each image as it is shown.
    Alignment_* e = current();
    Fill->ShowGray(e && e->window ? e->window->File.get() : nullptr);
    Fill->BorderFillChange();
    BorderFillChange();
}

void TAlignDlg::BorderFillChange() {
    // The box has applied the rule to the current image; it belongs to it.
    Alignment_* e = current();
    if (!e || !e->window) return;
    e->fill = Fill->FillValue();
    e->fillRule = Fill->BorderFill->currentIndex();
    e->fillTaken = true;
}

void TAlignDlg::drawPoints(QPainter& p, int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    const Alignment_& e = entries_[static_cast<std::size_t>(index)];
    const int r = DiskRadius->value();
    const VexiImage::RegistrationPoint pts[2] = {e.point1, e.point2};
    for (int k = 0; k < 2; ++k) {
        if (!pts[k].IsSet()) continue;
        const QPointF centre(_RoundToInt(pts[k].x) + 0.5, _RoundToInt(pts[k].y) + 0.5);
        Preview->DrawMark(p, centre, {r}, QString::number(k + 1));
    }
}

void TAlignDlg::PreviewImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
    if (button != Qt::LeftButton) return;
    Alignment_* e = current();
    if (!e || !e->window) return;
    VexiImage::RegistrationPoint pt{static_cast<double>(x), static_cast<double>(y)};
    if (AlignOnCentroid->isChecked()) {
        double bg = 0;
        GrayEngine->FindCentroid(e->window->File.get(), x, y, DiskRadius->value(), RingInsideRadius->value(),
                                 RingOutsideRadius->value(), static_cast<std::uint8_t>(BackgroundMethod->currentIndex()),
                                 &pt.x, &pt.y, &bg);
    }
    if (pt.x == -1.0 || pt.y == -1.0) return; // no centroid there
    if (RefPoint1Btn->isChecked() || (modifiers & Qt::ShiftModifier)) e->point1 = pt;
    if (RefPoint2Btn->isChecked() || (modifiers & Qt::ControlModifier)) e->point2 = pt;
    Preview->ShowCurrent();
    e->window->Notify(ieLeftButtonDown, x, y);
}

void TAlignDlg::AlignMethodChange() {
    const bool two = AlignMethod->currentIndex() == VexiImage::amShiftScaleRotate;
    RefPoint1Btn->setEnabled(true);
    RefPoint2Btn->setEnabled(two);
    if (!two) RefPoint1Btn->setChecked(true);
}

void TAlignDlg::ImageRegPointsClearBtnClick() {
    Alignment_* e = current();
    if (!e) return;
    const QPointer<TMDIChild> w = e->window;
    *e = Alignment_{};
    e->window = w;
    Preview->SetSelected(Preview->CurrentIndex(), false);
    Preview->ShowCurrent();
}

void TAlignDlg::ApplyBtnClick() {
    Results->clear();
    BusyCursor busy;
    const int masterIndex = MasterImage->currentIndex();
    if (masterIndex < 0 || masterIndex >= static_cast<int>(entries_.size()) ||
        !entries_[static_cast<std::size_t>(masterIndex)].window) {
        MessageService::error(this, QStringLiteral("Master image not selected."));
        return;
    }
    int selected = 0;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) selected += Preview->IsSelected(i);
    if (selected < 2) {
        MessageService::error(this, QStringLiteral("Two or more images must be selected."));
        return;
    }
    const Alignment_ master = entries_[static_cast<std::size_t>(masterIndex)];
    const QSize size = master.window->ImageSize();
    const TRect bounds{0, 0, size.width(), size.height()};
    const int method = AlignMethod->currentIndex(), interp = Interpolation->currentIndex();
    const int rule = Fill->BorderFill->currentIndex();
    // One progress dialog over every window; a Cancel ends the batch.
    CommandBatch batch(QStringLiteral("Align"), selected);
    int step = 0;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        if (!Preview->IsSelected(i)) continue;
        Alignment_& e = entries_[static_cast<std::size_t>(i)];
        if (!e.window) continue; // closed since the list was built
        if (batch.cancelled()) break;
        batch.setStep(step, QStringLiteral("Aligning %1 (%2 of %3)")
                                .arg(e.window->windowTitle())
                                .arg(step + 1)
                                .arg(selected));
        ++step;
        // An image never shown takes the chosen rule, not a bare 0.
        if (!e.fillTaken) {
            e.fill = static_cast<float>(BorderFillRuleValue(e.window->File.get(), rule));
            e.fillRule = rule;
        }
        const auto i1 = e.point1, i2 = e.point2, m1 = master.point1, m2 = master.point2;
        const float fill = e.fill;
        ImageCommand cmd;
        cmd.caption = QStringLiteral("Align");
        cmd.errorCaption = QStringLiteral("Error: ") + e.window->windowTitle();
        // The points are refused before any snapshot.
        cmd.check = [=] { VexiImage::CheckRegistrationPoints(i1, i2, m1, m2, method); };
        cmd.gray = [&e, i1, i2, m1, m2, bounds, method, interp, fill](CCDFile& doc) {
            double r[14];
            GrayEngine->RegisterImage(&doc, i1, i2, m1, m2, bounds, method, interp, fill, r);
            e.shiftX = r[2];
            e.shiftY = r[3];
            e.scale = r[4];
            e.rotation = r[5] * 180.0 / M_PI;
        };
        if (!RunImageCommand(cmd, e.window)) continue;
        // The image's points now lie on the master's: a second Apply finds
        // nothing left to move.
        e.used1 = i1;
        e.used2 = i2;
        e.applied = true;
        e.point1 = m1;
        if (method == VexiImage::amShiftScaleRotate) e.point2 = m2;
    }
    // The preview shows the aligned picture and where its points are now.
    Preview->ShowCurrent();
}

void TAlignDlg::ResultsPageShow() {
    const int masterIndex = MasterImage->currentIndex();
    QStringList lines;
    lines << QStringLiteral("Alignment method...................: ") + AlignMethod->currentText()
          << QStringLiteral("Interpolation......................: ") + Interpolation->currentText()
          << QStringLiteral("Master image.......................: ") +
                 (masterIndex >= 0 ? MasterImage->itemText(masterIndex) : QString())
          << QStringLiteral("Current date/time..................: ") +
                 ReportDateTime(QDateTime::currentDateTime())
          << QString()
          << QStringLiteral("Aperture disk radius...............: ") + QString::number(DiskRadius->value())
          << QStringLiteral("Aperture ring inside radius........: ") + QString::number(RingInsideRadius->value())
          << QStringLiteral("Aperture ring outside radius.......: ") + QString::number(RingOutsideRadius->value())
          << QStringLiteral("Background estimation method.......: ") + BackgroundMethod->currentText() << QString();
    for (const Alignment_& e : entries_) {
        lines << QStringLiteral("Image name         = ") + (e.window ? e.window->windowTitle() : QString())
              << QStringLiteral("Reference point #1 = ") + point(e.applied ? e.used1 : e.point1)
              << QStringLiteral("Reference point #2 = ") + point(e.applied ? e.used2 : e.point2)
              << QStringLiteral("Shift in x         = ") + QString::number(e.shiftX, 'f', 2)
              << QStringLiteral("Shift in y         = ") + QString::number(e.shiftY, 'f', 2)
              << QStringLiteral("Scaled             = ") + QString::number(e.scale, 'f', 2)
              << QStringLiteral("Rotated            = ") + QString::number(e.rotation, 'f', 2) << QString();
    }
    Results->setPlainText(lines.join(QLatin1Char('\n')));
}

void TAlignDlg::SaveResultsBtnClick() {
    FileDialogService::Request req;
    req.kind = FileDialogService::Kind::SaveFile;
    req.caption = QStringLiteral("Save As");
    req.filters = {QStringLiteral("ASCII Text(*.txt)")};
    req.defaultSuffix = QStringLiteral("txt");
    const FileDialogService::Result r = FileDialogService::run(this, req);
    if (!r.accepted || r.file().isEmpty()) return;
    QString file = r.file();
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".txt");
    QByteArray bytes;
    for (const QString& line : Results->toPlainText().split(QLatin1Char('\n'))) bytes += line.toUtf8() + "\r\n";
    AtomicFile::WriteAll(QFile::encodeName(file).toStdString(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void TAlignDlg::ResultsCopyBtnClick() {
    const QString text = Results->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TAlignDlg::SelectAllBtnClick() { Results->selectAll(); }

void TAlignDlg::ResultsPrintBtnClick() {
    // A job printer of its own, set up as the shared one: a failed job
    // leaves the shared printer ready for the next.
    const std::unique_ptr<QPrinter> printer = MakeJobPrinter(SharedPrinter(), this);
    if (!printer) return;
    printer->setDocName(QStringLiteral("Image Aligment Results"));
    QTextDocument doc;
    doc.setDefaultFont(Results->font());
    doc.setPlainText(Results->toPlainText());
    doc.print(printer.get());
    // The document's printing reports nothing itself.
    if (printer->printerState() == QPrinter::Error ||
        (PrintsToPdf(*printer) && !QFileInfo::exists(printer->outputFileName())))
        throw Exception(PrintsToPdf(*printer)
                            ? QStringLiteral("Printing failed: could not write \"%1\".")
                                  .arg(printer->outputFileName())
                                  .toStdString()
                            : std::string("Printing failed: the printer could not start the job."));
}

void TAlignDlg::CloseBtnClick() { reject(); }

void TAlignDlg::HelpBtnClick() { ShowHelpTopic(HelpContextId); }

void MultipleImageAlignExecute() {
    TAlignDlg dlg(MainForm);
    dlg.FormShow();
    ModalService::exec(&dlg);
}
