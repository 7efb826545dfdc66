// Color > Curves: a cubic Bezier tone curve per channel ("RGB", red, green,
// blue) turned into a lookup table, with a preview of a patch of the image.
#pragma once

#include "TRect.h"
#include "ToolForm.h"

#include <QDialog>
#include <QPoint>

#include <cstdint>

class ImageScrollBox;
class QComboBox;
class QLabel;
class QPushButton;
class TPictureBox;

class TColorCurvesDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1059;

    explicit TColorCurvesDlg(QWidget* parent = nullptr);
    ~TColorCurvesDlg() override;

    ImageScrollBox* CurvesPreview = nullptr;
    ImageScrollBox* CurvesOriginal = nullptr;
    QComboBox* CurveChannel = nullptr;
    TPictureBox* Curves = nullptr;
    QLabel* CurvesX = nullptr;
    QLabel* CurvesY = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* ResetBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    // [v][k]: the new value of byte k (0 blue, 1 green, 2 red) for the old v.
    std::uint8_t CurveLut[256][3] = {};
    // [c][k]: point k of channel c (0 RGB, 1 red, 2 green, 3 blue) in editor
    // pixels; the output level is 255 - y.
    QPoint CurvePoints[4][4];
    int ActivePoint = -1;

    void FormShow();
    void CurveChannelChange();
    void CurvesMouseDown(int x, int y);
    void CurvesMouseMove(int x, int y);
    void CurvesMouseUp(int x, int y);
    void ResetBtnClick();
    void OkBtnClick();
    void UpdatePreview();
    void DrawCurves();
    // The table of the channel's bytes follows the drawn curve: for each
    // input level v the curve's point with x = v gives the output level.
    void BuildCurveLut(int channel);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void restoreCursor();
    TRect source_{}, patch_{};
    bool cursorSet_ = false;
};

void ColorCurvesExecute();
