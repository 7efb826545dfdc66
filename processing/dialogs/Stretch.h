// Process > Stretch on a gray image: maps the value range onto new endpoints.
#pragma once

#include "ProcessDialog.h"

class QComboBox;
class QLabel;
class TNumberEdit;

class TStretchDlg : public TProcessDialog {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1070;

    TNumberEdit* Minimum = nullptr;
    TNumberEdit* Maximum = nullptr;
    QComboBox* Range = nullptr; // "User Defined", then the five fixed ranges
    QLabel* CurrentMin = nullptr;
    QLabel* CurrentMax = nullptr;

    explicit TStretchDlg(QWidget* owner);

    void FormShow();
    void RangeChange();
    void OkBtnClick();
    // The new endpoints of the selected range item.
    void Endpoints(float* low, float* high) const;

    // "Minimum: -5.50": two decimals, at most seven significant digits.
    static QString EndpointText(double value);
};

void StretchCommand();
