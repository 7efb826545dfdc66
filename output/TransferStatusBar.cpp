#include "TransferStatusBar.h"

#include <QProgressBar>
#include <QStatusBar>

QStatusBar* MakeTransferStatusBar(QWidget* parent, int progressWidth, QProgressBar** progress) {
    auto* status = new QStatusBar(parent);
    status->setSizeGripEnabled(false);
    *progress = new QProgressBar(parent);
    (*progress)->setRange(0, 100);
    (*progress)->setMaximumWidth(progressWidth);
    (*progress)->setTextVisible(false);
    status->addPermanentWidget(*progress);
    return status;
}
