// View > Adjust Display: the transfer curve of the active gray window, its
// gamma or control points, and the black and white endpoints of the display
// stretch, edited against the image's histogram with a live preview of the
// patch around the last click. Only the display changes: no pixel, no
// snapshot, no changed flag.
#pragma once

#include "ModelTypes.h"
#include "TRect.h"
#include "ToolForm.h"

#include <QDialog>
#include <QPoint>

#include <array>

class ImageScrollBox;
class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QToolButton;
class TMDIChild;
class TPictureBox;

class TAdjustDisplayDlg : public TToolForm<QDialog> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1045;

    ImageScrollBox* Preview = nullptr;
    ImageScrollBox* Original = nullptr;
    TPictureBox* Curves = nullptr;       // 256 x 256: histogram, curve, control points
    TPictureBox* SliderWindow = nullptr; // 256 x 18: the two endpoint sliders
    QDoubleSpinBox* BlackEndpoint = nullptr;
    QDoubleSpinBox* WhiteEndpoint = nullptr;
    QButtonGroup* TransferFunction = nullptr; // index = curve kind 0..5
    QDoubleSpinBox* Parameter = nullptr;
    QLabel* CurvesX = nullptr;
    QLabel* CurvesY = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* ResetBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    float HistogramPeak = 0.0f;
    float DataMin = 0.0f, DataMax = 0.0f;
    std::int8_t SelectedCurve = 0;
    std::array<TransferCurve_t, 6> WorkingCurves{};
    StretchState SavedStretch;
    StretchState CurrentStretch;
    TMDIChild* Child = nullptr;
    TRect SourceRect;
    TRect PatchRect;
    std::array<float, 256> Bins{};
    bool EndpointsChanged = false;
    bool CurvesChanged = false;
    QPoint BlackSlider{0, 2};
    QPoint WhiteSlider{255, 2};
    int ActiveSlider = -1;
    int ActivePoint = -1;

    explicit TAdjustDisplayDlg(QWidget* owner);

    void FormShow();
    void OkBtnClick();
    void ResetBtnClick();
    void CurvesMouseDown(int x, int y);
    void CurvesMouseMove(int x, int y);
    void CurvesMouseUp(int x, int y);
    void SliderWindowMouseDown(int x, int y);
    void SliderWindowMouseMove(int x, int y);
    void SliderWindowMouseUp(int x, int y);
    void TransferFunctionClick();
    void ParameterValueChanged();
    void BlackEndpointValueChanged();
    void WhiteEndpointValueChanged();

    void RefreshControls();
    void DrawHistogram();
    void DrawSliders();
    void DrawCurve();
    void RenderPreview();

    // Rebuilds curve's table for its kind: 3 the power curve of gamma g, 4 the
    // power of the logarithm, 5 the Bezier through the control points; other
    // kinds are left as they are.
    static void BuildTransferLut(int kind, float g, TransferCurve_t& curve);

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The action's handler: shows the dialog for the active gray window and, on
// OK, brings the toolbar and the window's rendering up to date.
void AdjustDisplayCommand();
