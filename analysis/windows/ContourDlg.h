// Analyze > Contour Plot: the contour lines of the square around the pointer
// (or the last click) of the image window under it.
#pragma once

#include "ContourTrace.h"
#include "PatchPlotDlg.h"

#include <vector>

class QLineEdit;

// The contour chart: X the image column, Y the image row growing downwards.
class ContourCanvas : public PatchPlotCanvas {
    Q_OBJECT
public:
    using PatchPlotCanvas::PatchPlotCanvas;
    struct Level {
        double value;
        std::vector<ContourSegment> segments;
    };
    std::vector<Level> Levels;

    // Traces count levels over Values.
    void Trace(int count);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TContourDlg : public TPatchPlotDlg {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1052;
    QLineEdit* ContourLevels = nullptr;

    explicit TContourDlg(QWidget* owner = nullptr);
    ContourCanvas* Graph() const { return static_cast<ContourCanvas*>(Canvas); }

protected:
    void valuesChanged() override;
};

// The one contour window, made on first use.
TContourDlg* ContourDlg();
// Analyze > Contour Plot: shows the window.
void AnalyzeContourPlotExecute();
