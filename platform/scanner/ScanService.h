// The scanner as the main window uses it, through the global Scanner.
#pragma once

#include <QImage>

class QWidget;

// Scans one picture from the global scanner's source under a progress box
// with a Cancel button; null when there is no scanner or source, or the scan
// failed or was cancelled. This is the open service's scan function.
QImage ScanWithGlobalScanner();

// Select Source for the global scanner; true when a source was chosen.
bool SelectSourceWithGlobalScanner(QWidget* parent);
