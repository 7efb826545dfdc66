// A fixed-size picture the dialogs draw into (histograms, curves, slider
// strips), reporting mouse presses, moves and releases in picture pixels.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class TPictureBox : public QWidget {
    Q_OBJECT
public:
    TPictureBox(int width, int height, QWidget* parent = nullptr);

    QImage& Canvas() { return canvas_; }
    const QImage& Canvas() const { return canvas_; }

    std::function<void(int x, int y)> OnMouseDown;
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(int x, int y)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage canvas_;
};
