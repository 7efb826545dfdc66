// Process > Unsharp Mask: radius, scaling factor and threshold for the gray
// and colour unsharp masks.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QDoubleSpinBox;
class QPushButton;
class QToolButton;

class TUnsharpMaskDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1066;

    explicit TUnsharpMaskDlg(QWidget* parent = nullptr);

    QDoubleSpinBox* UnsharpMaskRadius = nullptr;
    QDoubleSpinBox* UnsharpMaskScalingFactor = nullptr;
    QDoubleSpinBox* UnsharpMaskThreshold = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    // Title from the active image window; the fields start at 1, 1 and 10
    // every time.
    void FormShow();
    void OkBtnClick();
};

// The action's handler: shows the dialog modally on the active image window.
void ProcessUnsharpMaskExecute();
