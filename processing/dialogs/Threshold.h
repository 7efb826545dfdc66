// Process > Threshold: clamps the values of a gray image, or each channel of
// a colour picture, into a range.
#pragma once

#include "ProcessDialog.h"

class QSpinBox;
class TNumberEdit;

class TThresholdDlg : public TProcessDialog {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1067;

    TNumberEdit* ThresholdLow = nullptr;
    TNumberEdit* ThresholdHigh = nullptr;
    QSpinBox* RedLow = nullptr;
    QSpinBox* GreenLow = nullptr;
    QSpinBox* BlueLow = nullptr;
    QSpinBox* RedHigh = nullptr;
    QSpinBox* GreenHigh = nullptr;
    QSpinBox* BlueHigh = nullptr;

    explicit TThresholdDlg(QWidget* owner);

    void FormShow();
    void OkBtnClick();
};

void ThresholdCommand();
