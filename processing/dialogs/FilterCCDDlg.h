// Filter > Custom Filter on a gray image: a kernel of up to 9 x 9 cells with
// an anchor, typed or filled from a Gaussian, with ten named kernels kept in
// the settings section "Custom CCD Filters".
#pragma once

#include "ToolForm.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTableWidget;
class CCDFile;

class TFilterCCDDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1062;

    explicit TFilterCCDDlg(QWidget* parent = nullptr);

    QComboBox* CCDCustomFilterNameCombo = nullptr;
    QPushButton* CCDCustomFilterSaveBtn = nullptr;
    QPushButton* CCDCustomFilterResetBtn = nullptr;
    QTableWidget* CCDFilterGrid = nullptr;
    QSpinBox* CustomFilterRows = nullptr;
    QSpinBox* CustomFilterColumns = nullptr;
    QSpinBox* CustomFilterAnchorX = nullptr;
    QSpinBox* CustomFilterAnchorY = nullptr;
    QPushButton* GaussianBtn = nullptr;
    QDoubleSpinBox* SigmaEdit = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    int CurrentSlot = 0;

    void FormShow();
    void CCDCustomFilterNameComboClick(int index);
    void CCDCustomFilterSaveBtnClick();
    void CCDCustomFilterResetBtnClick();
    void CustomFilterRowsValueChanged();
    void CustomFilterColumnsValueChanged();
    void GaussianBtnClick();
    void OkBtnClick();

    // The cell text at column j, row i ("" for an empty cell).
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);
};

// Reads and checks the kernel, then applies it to the active image window
// under "Custom Filter". A cell that is not a number or an anchor outside
// the kernel is refused with a message before anything is changed (no undo
// step is taken). True when the image was changed.
bool ApplyCustomFilter(TFilterCCDDlg* dialog, CCDFile* doc);

void ProcessCustomCCDFilterExecute();
