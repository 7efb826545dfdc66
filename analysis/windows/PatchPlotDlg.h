// What the contour and surface plot windows share: the listener that follows
// the pointer (or the last click when "Fixed" is ticked) over an image
// window, the square patch of values around that point, the radius field,
// the toolbar (Update, Copy, Options, Help) and the graph options.
#pragma once

#include "ToolForm.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QAction;
class QCheckBox;
class QLineEdit;
class QToolBar;
class PointerMoveThrottle;
class TMDIChild;

// The (2r + 1)^2 values around (cx, cy) of a window, row by row: a gray
// window's pixels as stored, a colour window's luminance; 0 outside the image.
std::vector<float> SamplePatch(TMDIChild* child, int cx, int cy, int r);

// The plot canvas of a patch window; the window hands it the values.
class PatchPlotCanvas : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QString Title;
    bool ShowAxes = true;
    // Values of the (2r + 1)^2 square, row by row, centred on (cx, cy).
    std::vector<float> Values;
    int Radius = 0;
    int CentreX = 0, CentreY = 0;

    int Side() const { return 2 * Radius + 1; }
};

class TPatchPlotDlg : public TToolForm<QWidget> {
    Q_OBJECT
public:
    static constexpr std::uint32_t Mask = 168; // changed, left button down, mouse move

    QToolBar* ToolBar = nullptr;
    QToolBar* FieldBar = nullptr;
    QLineEdit* Radius = nullptr;
    QCheckBox* Fixed = nullptr;
    QAction* UpdateAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* GraphToolsAction = nullptr;
    QAction* HelpAction = nullptr;
    QAction* ToolbarAction = nullptr;
    PatchPlotCanvas* Canvas = nullptr;

    ~TPatchPlotDlg() override;

    void ImageNotify(ImageEvent_t event) override;
    void UpdateExecute();
    void CopyExecute();
    void GraphToolsExecute();
    void HelpExecute();
    // An entry of a 1..max integer field: out-of-range text is replaced by the
    // nearest bound and refused; text that is not an integer is refused.
    static bool AcceptRange(QString* text, int max);
    // Plots a kept pointer move now (tests; the frame timer otherwise).
    void FlushPending();

    // The point plotted last, (-1, -1) before any.
    int LastX() const { return lastX_; }
    int LastY() const { return lastY_; }

protected:
    TPatchPlotDlg(QWidget* owner, const QString& caption, const QString& graphName, int defaultRadius, int maxRadius,
                  PatchPlotCanvas* canvas);
    // Fields beyond the radius (the contour levels) go on the toolbar here.
    void addField(const QString& label, QLineEdit* edit);
    // Called after the values were sampled, before the repaint.
    virtual void valuesChanged() {}
    void CentreOnScreen();
    // The field's number as its check takes it, also while the typed text is
    // not committed: text it would refuse gives the last accepted number.
    // The field's text is left as it is.
    static int FieldValue(QLineEdit* edit, int max);

private:
    void plotEvent(const ImageEvent_t& event);
    void plot(TMDIChild* child, int cx, int cy);
    static void acceptField(QLineEdit* edit, int max);

    QString graphName_;
    QAction* fixedAction_ = nullptr;
    int maxRadius_;
    PointerMoveThrottle* moves_ = nullptr;
    int lastX_ = -1, lastY_ = -1;
};
