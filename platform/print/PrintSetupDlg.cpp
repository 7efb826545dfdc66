#include "PrintSetupDlg.h"

#include "FileDialogService.h"
#include "SharedPrinter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QPageSize::PageSizeId kPaperSizes[] = {QPageSize::Letter, QPageSize::Legal, QPageSize::Tabloid,
                                             QPageSize::A3,     QPageSize::A4,    QPageSize::A5,
                                             QPageSize::B5,     QPageSize::Executive};
const int kPdfResolutions[] = {150, 300, 600, 1200};

} // namespace

TPrintSetupDlg::TPrintSetupDlg(QWidget* owner, QPrinter& printer) : QDialog(owner), printer_(printer) {
    setObjectName(QStringLiteral("PrintSetupDlg"));
    setWindowTitle(QStringLiteral("Print Setup"));
    setMinimumWidth(460);
    auto* top = new QVBoxLayout(this);

    auto* printerBox = new QGroupBox(QStringLiteral("Printer"), this);
    auto* pf = new QFormLayout(printerBox);
    PrinterName = new QComboBox(printerBox);
    PrinterName->setObjectName(QStringLiteral("PrinterName"));
    for (const QString& name : QPrinterInfo::availablePrinterNames()) PrinterName->addItem(name);
    PrinterName->addItem(PdfEntry());
    pf->addRow(QStringLiteral("&Name:"), PrinterName);
    auto* fileRow = new QHBoxLayout;
    FileName = new QLineEdit(printerBox);
    FileName->setObjectName(QStringLiteral("FileName"));
    FileName->setPlaceholderText(QStringLiteral("asked for when printing"));
    BrowseBtn = new QPushButton(QStringLiteral("&Browse..."), printerBox);
    fileRow->addWidget(FileName, 1);
    fileRow->addWidget(BrowseBtn);
    auto* fileLabel = new QLabel(QStringLiteral("&File:"), printerBox);
    fileLabel->setBuddy(FileName);
    pf->addRow(fileLabel, fileRow);
    Resolution = new QComboBox(printerBox);
    Resolution->setObjectName(QStringLiteral("Resolution"));
    pf->addRow(QStringLiteral("&Resolution:"), Resolution);
    top->addWidget(printerBox);

    auto* paperBox = new QGroupBox(QStringLiteral("Paper"), this);
    auto* paper = new QFormLayout(paperBox);
    PaperSize = new QComboBox(paperBox);
    PaperSize->setObjectName(QStringLiteral("PaperSize"));
    for (QPageSize::PageSizeId id : kPaperSizes) PaperSize->addItem(QPageSize::name(id), int(id));
    paper->addRow(QStringLiteral("Si&ze:"), PaperSize);
    auto* orientation = new QHBoxLayout;
    Portrait = new QRadioButton(QStringLiteral("&Portrait"), paperBox);
    Landscape = new QRadioButton(QStringLiteral("&Landscape"), paperBox);
    orientation->addWidget(Portrait);
    orientation->addWidget(Landscape);
    orientation->addStretch(1);
    paper->addRow(QStringLiteral("Orientation:"), orientation);
    top->addWidget(paperBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkBtn = buttons->button(QDialogButtonBox::Ok);
    CancelBtn = buttons->button(QDialogButtonBox::Cancel);
    top->addWidget(buttons);

    // The fields show the printer as it is.
    const int pdfIndex = PrinterName->count() - 1;
    const int named = PrinterName->findText(printer_.printerName());
    PrinterName->setCurrentIndex(PrintsToPdf(printer_) || named < 0 ? pdfIndex : named);
    FileName->setText(printer_.outputFileName());
    const QPageSize::PageSizeId id = printer_.pageLayout().pageSize().id();
    int paperIndex = PaperSize->findData(int(id));
    if (paperIndex < 0) {
        PaperSize->addItem(printer_.pageLayout().pageSize().name(), int(id));
        paperIndex = PaperSize->count() - 1;
    }
    PaperSize->setCurrentIndex(paperIndex);
    (printer_.pageLayout().orientation() == QPageLayout::Landscape ? Landscape : Portrait)->setChecked(true);
    fillResolutions(printer_.resolution());
    PrinterNameChange();

    connect(PrinterName, &QComboBox::currentIndexChanged, this, [this] {
        fillResolutions(0);
        PrinterNameChange();
    });
    connect(BrowseBtn, &QPushButton::clicked, this, &TPrintSetupDlg::BrowseBtnClick);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool TPrintSetupDlg::pdfChosen() const { return PrinterName->currentIndex() == PrinterName->count() - 1; }

void TPrintSetupDlg::fillResolutions(int current) {
    QList<int> list;
    int preferred = kDefaultPdfResolution;
    if (!pdfChosen()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(PrinterName->currentText());
        QPrinter probe(info, QPrinter::HighResolution);
        preferred = probe.resolution();
        for (int r : probe.supportedResolutions())
            if (r > 0 && !list.contains(r)) list << r;
    }
    if (list.isEmpty())
        for (int r : kPdfResolutions) list << r;
    if (!list.contains(preferred)) list << preferred;
    if (current > 0 && !list.contains(current)) list << current;
    std::sort(list.begin(), list.end());
    Resolution->clear();
    for (int r : list) Resolution->addItem(QStringLiteral("%1 dpi").arg(r), r);
    Resolution->setCurrentIndex(Resolution->findData(current > 0 ? current : preferred));
}

void TPrintSetupDlg::PrinterNameChange() {
    FileName->setEnabled(pdfChosen());
    BrowseBtn->setEnabled(pdfChosen());
}

void TPrintSetupDlg::BrowseBtnClick() {
    const QString file =
        FileDialogService::saveFile(this, QStringLiteral("Print to File"), QDir::homePath(), FileName->text(),
                                    {QStringLiteral("PDF Files (*.pdf)")});
    if (!file.isEmpty()) FileName->setText(file);
}

void TPrintSetupDlg::Apply() {
    if (pdfChosen()) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(FileName->text().trimmed());
    } else {
        printer_.setPrinterName(PrinterName->currentText());
    }
    const int dpi = Resolution->currentData().toInt();
    if (dpi > 0) printer_.setResolution(dpi);
    printer_.setPageSize(QPageSize(QPageSize::PageSizeId(PaperSize->currentData().toInt())));
    printer_.setPageOrientation(Landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
}
