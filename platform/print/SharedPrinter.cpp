#include "SharedPrinter.h"

#include "FileDialogService.h"
#include "PageSheets.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

std::unique_ptr<QPrinter>& slot() {
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

std::unique_ptr<QPrinter> makeDefault() {
    // The printer's own resolution, not the screen's: one image dot is one
    // printer dot.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
        if (!all.isEmpty()) info = all.front();
    }
    if (!info.isNull()) {
        printer->setPrinterName(info.printerName());
    } else {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString());
        printer->setResolution(kDefaultPdfResolution);
        printer->setPageSize(DefaultPaper());
        const double g = kPdfGutterInches;
        printer->setPageMargins(QMarginsF(g, g, g, g), QPageLayout::Inch);
    }
    return printer;
}

} // namespace

QPrinter& SharedPrinter() {
    if (!slot()) slot() = makeDefault();
    return *slot();
}

void ResetSharedPrinter() { slot().reset(); }

bool PrintsToPdf(const QPrinter& printer) { return printer.outputFormat() == QPrinter::PdfFormat; }

void CopyPrinterSettings(const QPrinter& from, QPrinter& to) {
    if (PrintsToPdf(from)) {
        to.setOutputFormat(QPrinter::PdfFormat);
        to.setOutputFileName(from.outputFileName());
    } else {
        to.setPrinterName(from.printerName());
    }
    to.setResolution(from.resolution());
    to.setPageLayout(from.pageLayout());
    to.setFullPage(from.fullPage());
    to.setColorMode(from.colorMode());
    to.setDuplex(from.duplex());
    to.setCopyCount(from.copyCount());
    to.setCollateCopies(from.collateCopies());
    to.setDocName(from.docName());
    to.setCreator(from.creator());
}

std::unique_ptr<QPrinter> MakeJobPrinter(const QPrinter& settings, QWidget* owner) {
    auto job = std::make_unique<QPrinter>(QPrinter::HighResolution);
    CopyPrinterSettings(settings, *job);
    if (PrintsToPdf(*job) && job->outputFileName().isEmpty()) {
        FileDialogService::Request ask;
        ask.kind = FileDialogService::Kind::SaveFile;
        ask.caption = QStringLiteral("Print to File");
        ask.directory = QDir::homePath();
        ask.filters = {QStringLiteral("PDF Files (*.pdf)")};
        ask.defaultSuffix = QStringLiteral("pdf");
        const FileDialogService::Result answer = FileDialogService::run(owner, ask);
        if (!answer.accepted || answer.file().isEmpty()) return nullptr;
        job->setOutputFileName(answer.file());
    }
    return job;
}
