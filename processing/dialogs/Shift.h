// Process > Shift: moves the active image by a number of pixels, filling the
// uncovered pixels by the border-fill rule.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QDoubleSpinBox;
class QPushButton;
class QToolButton;
class TBorderFillBox;
class TRadioGroup;

class TShiftDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1057;

    QDoubleSpinBox* ShiftX = nullptr;
    QDoubleSpinBox* ShiftY = nullptr;
    TRadioGroup* ShiftInterpolation = nullptr;
    TBorderFillBox* Fill = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    explicit TShiftDlg(QWidget* owner = nullptr);

    void FormShow();
    void OkBtnClick();
    void HelpBtnClick();
};

void ProcessShiftExecute();
