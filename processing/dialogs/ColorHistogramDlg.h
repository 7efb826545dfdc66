// Color > Histogram (and Process > Stretch on a colour image): the levels of
// each channel set with a black and a white slider under its histogram.
#pragma once

#include "RGBImage.h"
#include "TRect.h"
#include "ToolForm.h"

#include <QDialog>
#include <QPoint>

class ImageScrollBox;
class QComboBox;
class QPushButton;
class TPictureBox;

class TColorHistogramDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1060;

    explicit TColorHistogramDlg(QWidget* parent = nullptr);

    ImageScrollBox* HistogramPreview = nullptr;
    ImageScrollBox* HistogramOriginal = nullptr;
    QComboBox* HistogramChannel = nullptr;
    TPictureBox* Histogram = nullptr;
    TPictureBox* SliderWindow = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* ResetBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    int HistogramCounts[256][4] = {};
    Endpoints_ Endpoints;
    // [2c] black and [2c + 1] white slider of channel c (0 RGB, 1 red,
    // 2 green, 3 blue); x is the level.
    QPoint SliderPoints[8];
    int ActiveSlider = -1;

    void FormShow();
    void HistogramChannelChange();
    void SliderWindowMouseDown(int x, int y);
    void SliderWindowMouseMove(int x, int y);
    void SliderWindowMouseUp(int x, int y);
    void ResetBtnClick();
    void OkBtnClick();
    void UpdatePreview();
    void DrawHistogram();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void drawSliders();
    TRect source_{}, patch_{};
    // A press that hit no slider leaves the levels as they are on release.
    bool pressHit_ = false;
};

void ColorHistogramExecute();
