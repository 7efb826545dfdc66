// The pixel values of a disk around the clicked pixel of a gray image
// against their distance from the star's centroid.
#pragma once

#include "ToolForm.h"

#include <QWidget>

class QAction;
class QComboBox;
class QSpinBox;
class QToolBar;
class TChartPanel;

class TRadialProfileDlg : public TToolForm<QWidget> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1026;
    static constexpr std::uint32_t Mask = 32; // left button down

    explicit TRadialProfileDlg(QWidget* owner = nullptr);
    ~TRadialProfileDlg() override;

    void ImageNotify(ImageEvent_t event) override;
    void UpdateExecute();

    TChartPanel* RadialProfileGraph = nullptr;
    QWidget* ApertureOptions = nullptr;
    QSpinBox* RadialProfileDiskRadius = nullptr;
    QSpinBox* RadialProfileRingInsideRadius = nullptr;
    QSpinBox* RadialProfileRingOutsideRadius = nullptr;
    QComboBox* RadialProfileBackgroundMethod = nullptr;
    QToolBar* ToolBar = nullptr;
    QAction* UpdateAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* GraphToolsAction = nullptr;
    QAction* ApertureAction = nullptr;
    QAction* HelpAction = nullptr;
    QAction* ToolbarAction = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

TRadialProfileDlg* RadialProfileDlg();
// Analyze > Radial Profile, and the start-up preference: shows the window.
void AnalyzeRadialProfileExecute();
