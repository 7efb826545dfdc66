// The histogram of the active image or its selection as a line chart:
// Luminance for a gray image; Red, Green, Blue and Luminance for colour.
#pragma once

#include "ToolForm.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QToolBar;
class TChartPanel;

class THistogramDlg : public TToolForm<QWidget> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1028;
    static constexpr std::uint32_t Mask = 539; // new, opened, changed, activated, button up
    enum Series { Luminance = 0, Red = 1, Green = 2, Blue = 3 };

    explicit THistogramDlg(QWidget* owner = nullptr);
    ~THistogramDlg() override;

    void ImageNotify(ImageEvent_t event) override;
    void UpdateExecute();

    TChartPanel* HistogramGraph = nullptr;
    QToolBar* ToolBar = nullptr;
    QAction* UpdateAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* OptionsAction = nullptr;
    QAction* HelpAction = nullptr;
    QAction* ToolbarAction = nullptr;
    QCheckBox* UseROI = nullptr;
    QCheckBox* Logarithmic = nullptr;
    QCheckBox* Legend = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

THistogramDlg* HistogramDlg();
// Analyze > Histogram, and the start-up preference: shows the window.
void AnalyzeHistogramExecute();
