// The pixel values along the image row or column under the pointer (or at
// the last click, when Fixed): Luminance for gray images; Luminance, Red,
// Green and Blue for colour.
#pragma once

#include "ToolForm.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QRadioButton;
class PointerMoveThrottle;
class QToolBar;
class TChartPanel;

class TLineProfileDlg : public TToolForm<QWidget> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1025;
    static constexpr std::uint32_t Mask = 155; // new, opened, changed, activated, mouse move
    enum Series { Luminance = 0, Red = 1, Green = 2, Blue = 3 };

    explicit TLineProfileDlg(QWidget* owner = nullptr);
    ~TLineProfileDlg() override;

    // Pointer moves are gathered and plotted at most once a frame; the other
    // codes plot at once.
    void ImageNotify(ImageEvent_t event) override;
    void UpdateExecute();
    // Plots a gathered pointer move now (tests; the frame timer otherwise).
    void FlushPending();

    TChartPanel* LineProfileGraph = nullptr;
    QToolBar* ToolBar = nullptr;
    QAction* UpdateAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* GraphToolsAction = nullptr;
    QAction* HelpAction = nullptr;
    QAction* ToolbarAction = nullptr;
    QRadioButton* Horizontal = nullptr;
    QRadioButton* Vertical = nullptr;
    QCheckBox* Fixed = nullptr;
    QCheckBox* Logarithmic = nullptr;
    QCheckBox* Legend = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void plot(const ImageEvent_t& event);
    int plotColumns() const;

    PointerMoveThrottle* moves_ = nullptr;
};

TLineProfileDlg* LineProfileDlg();
// Analyze > Line Profile, and the start-up preference: shows the window.
void AnalyzeLineProfileExecute();
