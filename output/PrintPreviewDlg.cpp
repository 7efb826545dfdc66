#include "PrintPreviewDlg.h"

#include "ChildWin.h"
#include "CommandGuard.h"
#include "Main.h"
#include "ModalService.h"
#include "PagePrinter.h"
#include "PrintSetupDlg.h"
#include "SharedPrinter.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A number shown with at least minDecimals and at most decimals() places,
// as the formats "#0.0#" (scale) and "#0.00#" (margins) show it.
class FormatSpin : public QDoubleSpinBox {
public:
    FormatSpin(int minDecimals, int maxDecimals, QWidget* parent)
        : QDoubleSpinBox(parent), minDecimals_(minDecimals) {
        setDecimals(maxDecimals);
    }
    QString textFromValue(double value) const override {
        QString text = QLocale::c().toString(value, 'f', decimals());
        const qsizetype dot = text.indexOf(u'.');
        while (dot >= 0 && text.size() - dot - 1 > minDecimals_ && text.endsWith(u'0')) text.chop(1);
        return text;
    }
    double valueFromText(const QString& text) const override { return QLocale::c().toDouble(text); }

private:
    int minDecimals_;
};

} // namespace

TPrintPreviewDlg::TPrintPreviewDlg(QWidget* owner, QPrinter& printer)
    : TToolForm<QDialog>(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), printer_(printer) {
    setObjectName("PrintPreviewDlg");
    setWindowTitle(tr("Print"));
    setMinimumSize(465, 430);
    auto* top = new QHBoxLayout(this);
    PagePrinter = new TPagePrinter(printer_, this);
    PagePrinter->setObjectName("PagePrinter");
    PagePrinter->RecordFont = QFont(QStringLiteral("Courier New"), 10);
    PagePrinter->ShadowColor = Qt::black;
    PagePrinter->ZoomLocation = TPagePrinter::zlCenter;
    PagePrinter->SetZoomPercent(33);
    for (auto set : {&TPagePrinter::SetMarginLeft, &TPagePrinter::SetMarginRight, &TPagePrinter::SetMarginTop,
                     &TPagePrinter::SetMarginBottom})
        (PagePrinter->*set)(kPreviewMarginInches);
    top->addWidget(PagePrinter, 1);

    auto* side = new QVBoxLayout();
    PrintBtn = new QPushButton(tr("OK"), this);
    PrintBtn->setDefault(true);
    CancelBtn = new QPushButton(tr("Cancel"), this);
    PrinterBtn = new QPushButton(tr("Printer..."), this);
    auto* help = new QPushButton(tr("Help"), this);
    for (QPushButton* b : {PrintBtn, CancelBtn, PrinterBtn, help}) side->addWidget(b);
    auto* grid = new QGridLayout();
    Copies = new QSpinBox(this);
    Copies->setRange(1, 1000);
    Copies->setValue(1);
    Magnify = new FormatSpin(1, 2, this);
    Magnify->setRange(0.1, 10);
    Magnify->setSingleStep(0.1);
    Magnify->setValue(1);
    grid->addWidget(new QLabel(tr("Copies:"), this), 0, 0);
    grid->addWidget(Copies, 0, 1);
    grid->addWidget(new QLabel(tr("Scale:"), this), 1, 0);
    grid->addWidget(Magnify, 1, 1);
    side->addLayout(grid);
    auto* orientation = new QGroupBox(tr("Orientation"), this);
    auto* ol = new QVBoxLayout(orientation);
    Landscape = new QRadioButton(tr("Landscape"), orientation);
    Portrait = new QRadioButton(tr("Portrait"), orientation);
    Portrait->setChecked(true);
    ol->addWidget(Landscape);
    ol->addWidget(Portrait);
    side->addWidget(orientation);
    auto* margins = new QGroupBox(tr("Margins"), this);
    auto* ml = new QGridLayout(margins);
    int row = 0;
    for (auto [label, spin] : {std::pair{tr("Left:"), &LeftMargin}, std::pair{tr("Right:"), &RightMargin},
                               std::pair{tr("Top:"), &TopMargin}, std::pair{tr("Bottom:"), &BottomMargin}}) {
        *spin = new FormatSpin(2, 3, margins);
        (*spin)->setRange(0, 10);
        (*spin)->setSingleStep(0.1);
        (*spin)->setValue(kPreviewMarginInches);
        ml->addWidget(new QLabel(label, margins), row, 0);
        ml->addWidget(*spin, row++, 1);
    }
    side->addWidget(margins);
    side->addStretch();
    top->addLayout(side);
    resize(640, 520);

    connect(PrintBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(PrinterBtn, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { PrinterBtnClick(); }); });
    connect(help, &QPushButton::clicked, this, [this] { ShowFormHelp(); });
    connect(Copies, &QSpinBox::valueChanged, this, [this](int v) { PagePrinter->Copies = v; });
    connect(Landscape, &QRadioButton::toggled, this, [this](bool on) {
        RunGuarded(this, [this, on] {
            PagePrinter->SetLandscape(on);
            RenderPreview();
        });
    });
    connect(Magnify, &QDoubleSpinBox::valueChanged, this, [this] { RunGuarded(this, [this] { RenderPreview(); }); });
    for (QDoubleSpinBox* field : {LeftMargin, RightMargin, TopMargin, BottomMargin})
        connect(field, &QDoubleSpinBox::valueChanged, this, [this, field](double v) { MarginChanged(field, v); });
}

// One margin field changed: the printer takes it and the preview follows.
void TPrintPreviewDlg::MarginChanged(const QDoubleSpinBox* field, double value) {
    RunGuarded(this, [&] {
        if (field == LeftMargin)
            PagePrinter->SetMarginLeft(value);
        else if (field == RightMargin)
            PagePrinter->SetMarginRight(value);
        else if (field == TopMargin)
            PagePrinter->SetMarginTop(value);
        else
            PagePrinter->SetMarginBottom(value);
        RenderPreview();
    });
}

void TPrintPreviewDlg::showEvent(QShowEvent* event) {
    TToolForm<QDialog>::showEvent(event);
    FormShow();
}

void TPrintPreviewDlg::FormShow() {
    {
        const QSignalBlocker b1(LeftMargin), b2(RightMargin), b3(TopMargin), b4(BottomMargin), b5(Copies),
            b6(Landscape), b7(Portrait);
        LeftMargin->setValue(PagePrinter->MarginLeft());
        RightMargin->setValue(PagePrinter->MarginRight());
        TopMargin->setValue(PagePrinter->MarginTop());
        BottomMargin->setValue(PagePrinter->MarginBottom());
        Copies->setValue(PagePrinter->Copies);
        (PagePrinter->Landscape() ? Landscape : Portrait)->setChecked(true);
    }
    RenderPreview();
}

QRect TPrintPreviewDlg::Destination(QPoint origin, QSize picture, double scale) {
    return PictureDestination(origin, picture, scale);
}

void TPrintPreviewDlg::RenderPreview() {
    TMDIChild* child = MainForm ? MainForm->ActiveChild() : nullptr;
    if (!child) return;
    const QImage& picture = child->Picture();
    PagePrinter->BeginDoc();
    const QRect target = Destination(PagePrinter->PageOrigin(), picture.size(), Magnify->value());
    PagePrinter->DrawImage(target, picture);
    PagePrinter->EndDoc();
    ++Renders;
}

void TPrintPreviewDlg::PrinterBtnClick() {
    TPrintSetupDlg dialog(this, printer_);
    if (ModalService::exec(&dialog) != QDialog::Accepted) return;
    PagePrinter->RefreshPrinterMetrics();
    {
        const QSignalBlocker b1(Landscape), b2(Portrait);
        (PagePrinter->Landscape() ? Landscape : Portrait)->setChecked(true);
    }
    RenderPreview();
}

QPrinter& OutputPrinter() { return SharedPrinter(); }

void FilePrintExecute() {
    if (!MainForm || !MainForm->ActiveChild()) return;
    // On the heap and watched: the main window may be closed (and deleted
    // with its children) while the job's progress window runs.
    QPointer<TPrintPreviewDlg> dialog = new TPrintPreviewDlg(MainForm, OutputPrinter());
    const auto cleanup = qScopeGuard([&dialog] { delete dialog.data(); });
    if (ModalService::exec(dialog) == QDialog::Accepted && dialog) dialog->PagePrinter->Print();
}
