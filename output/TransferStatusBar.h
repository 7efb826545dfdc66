// The status line of the dialogs that talk to a server: a message at the
// left and a small progress bar without text at the right.
#pragma once

class QProgressBar;
class QStatusBar;
class QWidget;

QStatusBar* MakeTransferStatusBar(QWidget* parent, int progressWidth, QProgressBar** progress);
