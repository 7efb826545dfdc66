// Process > DDP: digital development of a gray image, opened with the
// image's sky background measured.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QDoubleSpinBox;
class QPushButton;
class QToolButton;

class TDDPDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1064;

    explicit TDDPDlg(QWidget* parent = nullptr);

    QDoubleSpinBox* DDPRadius = nullptr;
    QDoubleSpinBox* DDPBackground = nullptr;
    QDoubleSpinBox* DDPa = nullptr;
    QDoubleSpinBox* DDPb = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    // Title from the active window; background measured (sigma-clipped mean),
    // bend 0.95 x background, radius 1, threshold 10.
    void FormShow();
    // Radius and background as floats, a and b truncated toward zero.
    void OkBtnClick();
};

void ProcessDDPExecute();
