// Process > Border: adds margins to the active image, filled by the
// border-fill rule; nine buttons place the image inside the same total
// margins. The dialog stays open after OK.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QButtonGroup;
class QPushButton;
class QSpinBox;
class QToolButton;
class TBorderFillBox;

class TBorderDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1053;

    // Image-position buttons, row by row: TL, TC, TR, CL, CC, CR, BL, BC, BR.
    enum Position { TL, TC, TR, CL, CC, CR, BL, BC, BR };

    QSpinBox* BorderTop = nullptr;
    QSpinBox* BorderBottom = nullptr;
    QSpinBox* BorderLeft = nullptr;
    QSpinBox* BorderRight = nullptr;
    QToolButton* PositionBtn[9] = {};
    QButtonGroup* Positions = nullptr;
    TBorderFillBox* Fill = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    explicit TBorderDlg(QWidget* owner = nullptr);

    void FormShow();
    void OkBtnClick();
    void HelpBtnClick();
    // Moves the margins so that the image sits at the position, keeping
    // left + right and top + bottom.
    void PositionClick(int position);

    static void PositionMargins(int position, int* top, int* bottom, int* left, int* right);
};

void ProcessBorderExecute();
