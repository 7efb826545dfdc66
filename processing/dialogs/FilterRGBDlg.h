// Filter > Custom Filter on a colour image: a 3 x 3 integer kernel with a
// divisor (optionally the kernel's sum) and an offset, with ten named kernels
// kept in the settings section "Custom RGB Filters".
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QImage;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TFilterRGBDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1063;

    explicit TFilterRGBDlg(QWidget* parent = nullptr);

    QComboBox* RGBCustomFilterNameCombo = nullptr;
    QPushButton* RGBCustomFilterSaveBtn = nullptr;
    QPushButton* RGBCustomFilterResetBtn = nullptr;
    QTableWidget* RGBFilterGrid = nullptr;
    QSpinBox* RGBCustomFilterDivisor = nullptr;
    QCheckBox* AutoSetDivisor = nullptr;
    QSpinBox* RGBCustomFilterOffset = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    int CurrentSlot = 0;

    void FormShow();
    void RGBCustomFilterNameComboClick(int index);
    void RGBCustomFilterSaveBtnClick();
    void RGBCustomFilterResetBtnClick();
    void AutoSetDivisorClick();
    void RGBFilterGridExit();
    void OkBtnClick();

    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);
};

// With Auto ticked the divisor becomes the sum of the nine cells; a cell
// that is not a whole number is reported and the divisor keeps its value.
void AutoDivisor(TFilterRGBDlg* dialog);
// Reads the kernel (a cell that is not a whole number is refused with a
// message) and applies it to the picture. True when it was changed.
bool ApplyCustomFilter(TFilterRGBDlg* dialog, QImage* picture);

void ProcessCustomRGBFilterExecute();
