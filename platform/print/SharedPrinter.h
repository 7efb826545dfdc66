// The one printer every Print command goes to: the one chosen in Print Setup,
// else the system's default printer, else a PDF file (a machine without a
// printer still prints). It only carries the settings: each job paints on a
// printer of its own made from them, so a failed or cancelled job never
// leaves the shared one active.
#pragma once

#include <QString>

#include <memory>

class QPrinter;
class QWidget;

// Made on first use.
QPrinter& SharedPrinter();
// Forgets the choice (the next use makes the default again); for tests.
void ResetSharedPrinter();

// True when the printer writes a PDF file instead of going to a device.
bool PrintsToPdf(const QPrinter& printer);
// The resolution a PDF gets when nothing else was chosen.
constexpr int kDefaultPdfResolution = 600;

// Printer, file, page layout, resolution, copies and title of from, set on to.
void CopyPrinterSettings(const QPrinter& from, QPrinter& to);

// A fresh printer for one job, set up as settings. Printing to PDF with no
// file chosen asks for one (owner: the window the user acts in); null when
// the user cancels that question.
std::unique_ptr<QPrinter> MakeJobPrinter(const QPrinter& settings, QWidget* owner);
