// Process > Resize: a new width and height in pixels (optionally keeping the
// aspect ratio), or, for gray images, square pixels from the header's pixel
// sizes.
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QToolButton;
class TRadioGroup;

class TResizeDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1055;

    QSpinBox* ResizeWidth = nullptr;
    QSpinBox* ResizeHeight = nullptr;
    QCheckBox* MaintainAspectRatio = nullptr;
    QCheckBox* MakePixelsSquare = nullptr;
    QDoubleSpinBox* PixelWidth = nullptr;
    QDoubleSpinBox* PixelHeight = nullptr;
    TRadioGroup* ResizeInterpolation = nullptr;
    TRadioGroup* ResizeRGBInterpolation = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    explicit TResizeDlg(QWidget* owner = nullptr);

    void FormShow();
    void OkBtnClick();
    void HelpBtnClick();
    void MakePixelsSquareClick();
    void MaintainAspectRatioClick();
    void ResizeWidthChange();

    // A header pixel size: keyword, else the fallback keyword when the first
    // gives exactly 1.0; a missing card or one that is not a number gives 1.0.
    static double HeaderPixelSize(const class CCDFile& doc, const char* keyword, const char* fallback);
};

void ProcessResizeExecute();
