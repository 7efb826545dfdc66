// Color > Brightness/Contrast: two sliders and the black and white endpoints
// of each channel, with a preview of a patch around the window's last click;
// a click in either view picks endpoints from the other.
#pragma once

#include "RGBImage.h"
#include "TRect.h"
#include "ToolForm.h"

#include <QDialog>

class ImageScrollBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

class TColorBrightnessDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1058;

    explicit TColorBrightnessDlg(QWidget* parent = nullptr);

    QPushButton* HelpBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* ResetBtn = nullptr;
    ImageScrollBox* RgbPreview = nullptr;
    ImageScrollBox* RgbOriginal = nullptr;
    QSlider* Brightness = nullptr;
    QSlider* Contrast = nullptr;
    QSpinBox* RedWhite = nullptr;
    QSpinBox* GreenWhite = nullptr;
    QSpinBox* BlueWhite = nullptr;
    QSpinBox* RedBlack = nullptr;
    QSpinBox* GreenBlack = nullptr;
    QSpinBox* BlueBlack = nullptr;

    Endpoints_ Endpoints;

    void FormShow();
    void OkBtnClick();
    void ResetBtnClick();
    void BrightnessChange();
    void EndpointValueChanged();
    // A press at (x, y) of one view picks the colour there from the other:
    // left sets the white endpoints, right the black ones.
    void RgbPreviewImageMouseDown(Qt::MouseButton button, int x, int y);
    void RgbOriginalImageMouseDown(Qt::MouseButton button, int x, int y);
    void GrabPreviewPatch();
    void UpdatePreview();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void readEndpoints();
    void preview();
    void pick(const QImage& from, Qt::MouseButton button, int x, int y);
    TRect source_{}, patch_{};
};

void ColorBrightnessExecute();
