// Process > Expressions: one formula for a gray image, or one per colour
// channel, applied to the active image window by Apply (each press one
// undoable step); the dialog stays open until Close.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TExpressionsDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1040;

    explicit TExpressionsDlg(QWidget* parent = nullptr);

    QLineEdit* GrayExpression = nullptr;
    QCheckBox* RedExpChk = nullptr;
    QLineEdit* RedExpression = nullptr;
    QCheckBox* GreenExpChk = nullptr;
    QLineEdit* GreenExpression = nullptr;
    QCheckBox* BlueExpChk = nullptr;
    QLineEdit* BlueExpression = nullptr;
    // The names and functions a formula of the active window may use.
    QLabel* NamesLabel = nullptr;
    QToolButton* HelpBtn = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    // Caption and the gray or colour fields by the active image window.
    void FormShow();
    void ApplyBtnClick();
    void HelpBtnClick();

private:
    void showNames(bool gray);
};

// The ProcessExpressions action: the dialog, modal, for one showing.
void ProcessExpressionsExecute();
