// Analyze > Surface Plot: the square around the pointer (or the last click)
// of the image window under it as a shaded three-dimensional surface.
#pragma once

#include "PatchPlotDlg.h"

#include <QPolygonF>

#include <vector>

// The surface, seen from the front and above; quads are drawn from the back
// row to the front row, so nearer parts hide farther ones.
class SurfaceCanvas : public PatchPlotCanvas {
    Q_OBJECT
public:
    using PatchPlotCanvas::PatchPlotCanvas;
    double Elevation = 39.0; // degrees above the horizon

    struct Quad {
        QPolygonF corners; // on the canvas
        double height;     // 0..1 of the value range, for the colour
    };
    // The projected mesh for the canvas size, back to front.
    std::vector<Quad> Mesh(const QRectF& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TSurfaceDlg : public TPatchPlotDlg {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1027;
    explicit TSurfaceDlg(QWidget* owner = nullptr);
    SurfaceCanvas* Graph() const { return static_cast<SurfaceCanvas*>(Canvas); }
};

// The one surface window, made on first use.
TSurfaceDlg* SurfaceDlg();
// Analyze > Surface Plot and the start-up preference: shows the window.
void AnalyzeSurfacePlotExecute();
