// The one way the text windows (FITS header, statistics, file viewer) print a
// list of lines: a print dialog, then the report in "Courier New" 10 from
// half an inch down, paging by itself.
#pragma once

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// Prints the lines under the title without asking; printer failures raise
// Exception and the job is aborted.
void PrintTextReport(QPrinter& printer, const QString& title, const QStringList& lines);
// Shows the print dialog over the printer and prints when it is confirmed;
// false when the user cancelled.
bool PrintTextReportWithDialog(QWidget* parent, QPrinter& printer, const QString& title, const QStringList& lines);
