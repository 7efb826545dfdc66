// Follows the pointer over any image window: the 15 x 15 pixels around it
// six times enlarged with the centre framed, the position, value and sky
// coordinates, statistics of those pixels and properties of the image.
#pragma once

#include "ToolForm.h"

#include <QColor>
#include <QWidget>

#include <array>

class QLabel;

// The 15 x 15 cells of 6 x 6 pixels and the red frame of the centre cell.
class TZoomGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int Cells = 15;
    static constexpr int CellSize = 6;

    explicit TZoomGrid(QWidget* parent = nullptr);
    void SetCells(const std::array<QColor, Cells * Cells>& cells);
    QColor Cell(int column, int row) const { return cells_[static_cast<std::size_t>(row * Cells + column)]; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QColor, Cells * Cells> cells_;
};

class TMagnifierDlg : public TToolForm<QWidget> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1013;
    static constexpr std::uint32_t Mask = 128; // mouse move

    explicit TMagnifierDlg(QWidget* owner = nullptr);
    ~TMagnifierDlg() override;

    void ImageNotify(ImageEvent_t event) override;

    TZoomGrid* ZoomGrid = nullptr;
    QLabel *ZoomX = nullptr, *ZoomY = nullptr, *ZoomValue = nullptr, *ZoomRA = nullptr, *ZoomDec = nullptr;
    QLabel *ZoomRegMin = nullptr, *ZoomRegMax = nullptr, *ZoomRegMean = nullptr, *ZoomRegMedian = nullptr,
           *ZoomRegStdDev = nullptr;
    QLabel *ZoomImgMin = nullptr, *ZoomImgMax = nullptr, *ZoomImgWidth = nullptr, *ZoomImgHeight = nullptr,
           *ZoomImgObsJD = nullptr;
};

TMagnifierDlg* MagnifierDlg();
// View > Magnifier: made on first use, then shown or hidden on each use.
void ViewMagnifierExecute();
// The start-up preference: shows the magnifier.
void OpenMagnifier();
