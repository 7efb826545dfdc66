// The one way the text windows (FITS header, statistics, results pages, file
// viewer) print a list of lines: the report in "Courier New" from half an
// inch down, paging by itself, sent in steps behind the progress window.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;
class QWidget;

// Prints the lines under the title on this printer at once; printer
// failures raise Exception and the job is aborted.
void PrintTextReport(QPrinter& printer, const QString& title, const QStringList& lines);
// The same for count lines taken one by one (a file viewer's lines are made
// as they print), in "Courier New" of the given size.
void PrintTextReport(QPrinter& printer, const QString& title, qint64 count,
                     const std::function<QString(qint64)>& line, int fontSize = 10);
// The detail area's bottom in inches: the whole printable inches less one
// (a 10.67 in printable height gives 9.0).
float ReportDetailBottom(int printableHeightPixels, int pixelsPerInch);

// The Print command of a text window: with askDialog the print dialog over
// the shared printer first, then a job printer of its own (a PDF file name
// asked for when none is set) and the lines sent in blocks behind the
// progress window with Cancel. False when the user cancelled anywhere;
// a failure throws Exception.
bool PrintTextReportJob(QWidget* owner, const QString& title, qint64 count,
                        const std::function<QString(qint64)>& line, int fontSize = 10, bool askDialog = true);
bool PrintTextReportJob(QWidget* owner, const QString& title, const QStringList& lines, bool askDialog = true);
