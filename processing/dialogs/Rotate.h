// Process > Rotate: turns the active image about a centre, or onto a canvas
// enlarged to fit, filling the uncovered pixels by the border-fill rule.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QToolButton;
class TBorderFillBox;
class TRadioGroup;

class TRotateDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1056;

    QDoubleSpinBox* RotateAngle = nullptr;
    TRadioGroup* RotateInterpolation = nullptr;
    QCheckBox* RotateResize = nullptr;
    QDoubleSpinBox* RotateX = nullptr;
    QDoubleSpinBox* RotateY = nullptr;
    TBorderFillBox* Fill = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    explicit TRotateDlg(QWidget* owner = nullptr);

    void FormShow();
    void OkBtnClick();
    void HelpBtnClick();
};

void ProcessRotateExecute();
