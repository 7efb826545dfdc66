// Process > Pixel Math: add, subtract, multiply or divide every pixel by a
// constant.
#pragma once

#include "ProcessDialog.h"

class QButtonGroup;
class TNumberEdit;

class TPixelMathDlg : public TProcessDialog {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1054;
    enum Operation { opNone = -1, opAdd = 0, opSubtract = 1, opMultiply = 2, opDivide = 3 };

    QButtonGroup* OperationGrp = nullptr; // "Add", "Subtract", "Multiple", "Divide"
    TNumberEdit* ConstantValue = nullptr;

    explicit TPixelMathDlg(QWidget* owner);

    void FormShow();
    void OkBtnClick();
    int SelectedOperation() const;
};

// The action's handler: the dialog on the active image window.
void PixelMathCommand();
