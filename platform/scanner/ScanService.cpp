#include "ScanService.h"

#include "ScanSourceDlg.h"
#include "Scanner.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>

QImage ScanWithGlobalScanner() {
    if (!Scanner) return {};
    // Application-modal, so the only input while the scan runs is its Cancel.
    QProgressDialog box(QStringLiteral("Scanning..."), QStringLiteral("Cancel"), 0, 100,
                        QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("Capture"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setMinimumDuration(500);
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.setValue(0);
    return Scanner->Acquire([&box](int percent) {
        box.setValue(std::min(percent, 99));
        return !box.wasCanceled();
    });
}

bool SelectSourceWithGlobalScanner(QWidget* parent) {
    if (!Scanner) return false;
    return TScanSourceDlg::Execute(*Scanner, parent);
}
