#include "ReportPrinting.h"

#include "ModalService.h"
#include "PrintObject.h"

#include <QPrintDialog>
#include <QPrinter>

void PrintTextReport(QPrinter& printer, const QString& title, const QStringList& lines) {
    TPrintObject report(printer);
    report.Start(title);
    report.SetFontInformation(QStringLiteral("Courier New"), 10, {});
    int pageX = 0, pageY = 0, inchX = 0, inchY = 0;
    report.GetPixelsPerPage(pageX, pageY);
    report.GetPixelsPerInch(inchX, inchY);
    report.SetDetailTopBottom(0.5f, static_cast<float>(inchY > 0 ? pageY / inchY : 1) - 1.0f);
    report.SetTopOfPage();
    try {
        for (const QString& line : lines) report.WriteLine(0, -1, line);
    } catch (...) {
        report.Abort();
        throw;
    }
    report.Quit();
}

bool PrintTextReportWithDialog(QWidget* parent, QPrinter& printer, const QString& title, const QStringList& lines) {
    QPrintDialog dialog(&printer, parent);
    if (ModalService::exec(&dialog) != QDialog::Accepted) return false;
    PrintTextReport(printer, title, lines);
    return true;
}
