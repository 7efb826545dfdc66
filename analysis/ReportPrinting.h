// The one way the text windows (FITS header, statistics, file viewer) print a
// list of lines: a print dialog, then the report in "Courier New" 10 from
// half an inch down, paging by itself.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;
class QWidget;

// Prints the lines under the title without asking; printer failures raise
// Exception and the job is aborted.
void PrintTextReport(QPrinter& printer, const QString& title, const QStringList& lines);
// The same for count lines taken one by one (a file viewer's lines are made
// as they print), in "Courier New" of the given size.
void PrintTextReport(QPrinter& printer, const QString& title, qint64 count,
                     const std::function<QString(qint64)>& line, int fontSize = 10);
// The detail area's bottom in inches: the whole printable inches less one
// (a 10.67 in printable height gives 9.0).
float ReportDetailBottom(int printableHeightPixels, int pixelsPerInch);
// Shows the print dialog over the printer and prints when it is confirmed;
// false when the user cancelled.
bool PrintTextReportWithDialog(QWidget* parent, QPrinter& printer, const QString& title, const QStringList& lines);
