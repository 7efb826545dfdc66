#include "ReportPrinting.h"

#include "ModalService.h"
#include "PrintJob.h"
#include "PrintObject.h"
#include "SharedPrinter.h"

#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <memory>

namespace {

// Lines per step: small enough that Cancel answers at once, large enough
// that a long file does not crawl.
constexpr qint64 kLinesPerStep = 200;

void startReport(TPrintObject& report, const QString& title, int fontSize) {
    report.Start(title);
    report.SetFontInformation(QStringLiteral("Courier New"), fontSize, {});
    int pageX = 0, pageY = 0, inchX = 0, inchY = 0;
    report.GetPixelsPerPage(pageX, pageY);
    report.GetPixelsPerInch(inchX, inchY);
    report.SetDetailTopBottom(0.5f, ReportDetailBottom(pageY, inchY));
    report.SetTopOfPage();
}

} // namespace

float ReportDetailBottom(int printableHeightPixels, int pixelsPerInch) {
    return static_cast<float>(pixelsPerInch > 0 ? printableHeightPixels / pixelsPerInch : 1) - 1.0f;
}

void PrintTextReport(QPrinter& printer, const QString& title, qint64 count,
                     const std::function<QString(qint64)>& line, int fontSize) {
    TPrintObject report(printer);
    startReport(report, title, fontSize);
    for (qint64 i = 0; i < count; ++i) report.WriteLine(0, -1, line(i));
    report.Quit();
}

void PrintTextReport(QPrinter& printer, const QString& title, const QStringList& lines) {
    PrintTextReport(printer, title, lines.size(), [&lines](qint64 i) { return lines[i]; });
}

bool PrintTextReportJob(QWidget* owner, const QString& title, qint64 count,
                        const std::function<QString(qint64)>& line, int fontSize, bool askDialog) {
    QPrinter& shared = SharedPrinter();
    if (askDialog) {
        QPrintDialog dialog(&shared, owner);
        if (ModalService::exec(&dialog) != QDialog::Accepted) return false;
    }
    // Declared before the report, so the report (and its painter) goes first.
    const std::unique_ptr<QPrinter> printer = MakeJobPrinter(shared, owner);
    if (!printer) return false;
    TPrintObject report(*printer);
    const qint64 blocks = (count + kLinesPerStep - 1) / kLinesPerStep;
    PrintSteps steps;
    steps.Title = title;
    steps.Count = int(blocks) + 2; // start, the blocks, quit
    steps.Label = [&](int step) {
        const qint64 done = std::min(count, std::max<qint64>(0, step - 1) * kLinesPerStep);
        return QStringLiteral("Line %1 of %2").arg(done).arg(count);
    };
    steps.Run = [&](int step) {
        if (step == 0) {
            startReport(report, title, fontSize);
        } else if (step <= blocks) {
            const qint64 first = qint64(step - 1) * kLinesPerStep;
            const qint64 end = std::min(count, first + kLinesPerStep);
            for (qint64 i = first; i < end; ++i) report.WriteLine(0, -1, line(i));
        } else {
            report.Quit();
        }
    };
    // A cancel leaves the report unfinished; its end aborts the job and
    // removes a half-written file.
    return RunPrintSteps(owner, steps) == PrintOutcome::Done;
}

bool PrintTextReportJob(QWidget* owner, const QString& title, const QStringList& lines, bool askDialog) {
    return PrintTextReportJob(owner, title, lines.size(), [&lines](qint64 i) { return lines[i]; }, 10, askDialog);
}
