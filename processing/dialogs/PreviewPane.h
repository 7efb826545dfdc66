// The image preview of the multi-image dialogs (combining, alignment, blink,
// photometry, measure): one image window of a list at a time, with first,
// previous, next and last buttons, per-image selection flags with their
// symbol, three zoom buttons, and the pointer reported in image pixels.
//
// The pane holds the windows without owning them and draws a copy of each
// window's displayed picture, so the window itself is never touched. A dialog
// draws its own marks over the copy through SetOverlay.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class ImageScrollBox;
class QLabel;
class QPainter;
class QPointF;
class QPushButton;
class QToolButton;
class TMDIChild;

class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr);
    ~PreviewPane() override;

    // The list shown; every flag starts cleared and the current index is 0.
    void SetWindows(const QList<TMDIChild*>& windows);
    // Windows that closed since are null.
    QList<TMDIChild*> Windows() const;
    int Count() const { return static_cast<int>(windows_.size()); }
    // 0 when the list is empty.
    int CurrentIndex() const { return index_; }
    TMDIChild* CurrentWindow() const;
    // Clamped into the list; shows the image and reports currentChanged.
    void SetCurrentIndex(int index);

    bool IsSelected(int index) const;
    void SetSelected(int index, bool selected);
    // Hides the Select buttons and the symbol for dialogs without selection.
    void SetSelectionEnabled(bool enabled);

    // Called with a painter over the copy of the current picture (image
    // pixel coordinates) and the current index, after the selection symbol.
    using Overlay = std::function<void(QPainter& painter, int index)>;
    void SetOverlay(Overlay overlay);

    // A mark an overlay draws over a star: rings of the radii (image pixels,
    // at least a few screen pixels), short ticks outside the outer ring and
    // the label beside it, with pens and text of a fixed screen size, so the
    // mark reads the same at every zoom. A square shape draws boxes.
    enum class MarkShape { Ring, Square };
    void DrawMark(QPainter& painter, const QPointF& centre, const QList<int>& radii, const QString& label,
                  MarkShape shape = MarkShape::Ring) const;
    // Image pixels per screen pixel at the view's zoom.
    double ImagePixelsPerScreenPixel() const;

    // Draws the current image again (after its marks changed). With an empty
    // list the label reads "Image" and the view is cleared.
    void ShowCurrent();

    // Navigation and selection, as the buttons do.
    void First();
    void Previous(); // from the first to the last
    void Next();     // from the last to the first
    void Last();
    void ToggleSelected();
    void SelectAll();
    // Zoom: the fit button toggles fitting and 100 %; in and out step 10 %
    // between 10 % and 400 %, with Shift they go back to 100 %.
    void ZoomFit();
    void ZoomIn(Qt::KeyboardModifiers modifiers);
    void ZoomOut(Qt::KeyboardModifiers modifiers);

    ImageScrollBox* View() const { return view_; }
    QLabel* Label() const { return label_; }
    // The picture shown, marks included (for copying to the clipboard).
    QImage ShownPicture() const;

    QToolButton* FirstImageBtn = nullptr;
    QToolButton* PrevImageBtn = nullptr;
    QToolButton* NextImageBtn = nullptr;
    QToolButton* LastImageBtn = nullptr;
    QPushButton* ToggleBtn = nullptr;
    QPushButton* ToggleAllBtn = nullptr;
    QToolButton* ZoomFitBtn = nullptr;
    QToolButton* ZoomInBtn = nullptr;
    QToolButton* ZoomOutBtn = nullptr;

signals:
    void currentChanged(int index);
    void selectionChanged(int index);
    // The pointer over the picture or a press on it, in image pixels of the
    // current window, clipped to the image; only while the list has images.
    // A move is also reported to the window (image event 128).
    void imageMouseMove(int x, int y);
    void imageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

private:
    bool clip(double x, double y, int* column, int* row) const;

    std::vector<QPointer<TMDIChild>> windows_;
    std::vector<bool> selected_;
    int index_ = 0;
    bool selectionEnabled_ = true;
    bool showing_ = false;
    Overlay overlay_;
    ImageScrollBox* view_ = nullptr;
    QLabel* label_ = nullptr;
};
