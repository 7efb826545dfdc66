// Color > Hue/Lightness/Saturation: three shifts with a preview of a patch
// around the window's last click.
#pragma once

#include "TRect.h"
#include "ToolForm.h"

#include <QDialog>

class ImageScrollBox;
class QLabel;
class QPushButton;
class QSlider;

class TColorHLSDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1061;

    explicit TColorHLSDlg(QWidget* parent = nullptr);

    QPushButton* HelpBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* ResetBtn = nullptr;
    ImageScrollBox* HLS_Preview = nullptr;
    QSlider* HLS_Hue = nullptr;
    QSlider* HLS_Lightness = nullptr;
    QSlider* HLS_Saturation = nullptr;
    ImageScrollBox* HLS_Original = nullptr;

    void FormShow();
    void OkBtnClick();
    void ResetBtnClick();
    void GrabPreviewPatch();
    // A fresh patch, sliders back to 0.
    void UpdatePreview();
    // A fresh patch with the sliders' settings applied to the preview.
    void ApplyPreview();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TRect source_{}, patch_{};
};

void ColorHLSExecute();
