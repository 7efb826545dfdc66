#include "ReportPrinting.h"

#include "ModalService.h"
#include "PrintObject.h"

#include <QPrintDialog>
#include <QPrinter>

float ReportDetailBottom(int printableHeightPixels, int pixelsPerInch) {
    return static_cast<float>(pixelsPerInch > 0 ? printableHeightPixels / pixelsPerInch : 1) - 1.0f;
}

void PrintTextReport(QPrinter& printer, const QString& title, qint64 count,
                     const std::function<QString(qint64)>& line, int fontSize) {
    TPrintObject report(printer);
    report.Start(title);
    report.SetFontInformation(QStringLiteral("Courier New"), fontSize, {});
    int pageX = 0, pageY = 0, inchX = 0, inchY = 0;
    report.GetPixelsPerPage(pageX, pageY);
    report.GetPixelsPerInch(inchX, inchY);
    report.SetDetailTopBottom(0.5f, ReportDetailBottom(pageY, inchY));
    report.SetTopOfPage();
    try {
        for (qint64 i = 0; i < count; ++i) report.WriteLine(0, -1, line(i));
    } catch (...) {
        report.Abort();
        throw;
    }
    report.Quit();
}

void PrintTextReport(QPrinter& printer, const QString& title, const QStringList& lines) {
    PrintTextReport(printer, title, lines.size(), [&lines](qint64 i) { return lines[i]; });
}

bool PrintTextReportWithDialog(QWidget* parent, QPrinter& printer, const QString& title, const QStringList& lines) {
    QPrintDialog dialog(&printer, parent);
    if (ModalService::exec(&dialog) != QDialog::Accepted) return false;
    PrintTextReport(printer, title, lines);
    return true;
}
