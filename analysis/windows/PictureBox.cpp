#include "PictureBox.h"

#include <QMouseEvent>
#include <QPainter>

TPictureBox::TPictureBox(int width, int height, QWidget* parent)
    : QWidget(parent), canvas_(width, height, QImage::Format_RGB32) {
    canvas_.fill(Qt::white);
    setFixedSize(width, height);
    setMouseTracking(false);
}

void TPictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, canvas_);
}

void TPictureBox::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown) OnMouseDown(e->position().toPoint().x(), e->position().toPoint().y());
}

void TPictureBox::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove) OnMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
}

void TPictureBox::mouseReleaseEvent(QMouseEvent* e) {
    if (OnMouseUp) OnMouseUp(e->position().toPoint().x(), e->position().toPoint().y());
}
