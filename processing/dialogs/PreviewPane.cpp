#include "PreviewPane.h"

#include "ChildWin.h"
#include "ImageEvent.h"
#include "ImageScrollBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(text);
    if (icon != QStyle::SP_CustomBase) b->setIcon(parent->style()->standardIcon(icon));
    return b;
}

// The selection symbol: a green disc with a white tick, drawn at (10, 10).
void drawSelectionSymbol(QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0, 160, 0));
    p.drawEllipse(QRectF(10, 10, 16, 16));
    QPainterPath tick;
    tick.moveTo(14, 18);
    tick.lineTo(17, 21);
    tick.lineTo(22, 14);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    p.restore();
}

} // namespace

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
    label_ = new QLabel(QStringLiteral("Image:"), this);
    label_->setObjectName(QStringLiteral("ImagePreviewLabel"));
    view_ = new ImageScrollBox(this);
    view_->setObjectName(QStringLiteral("Preview"));
    view_->setMouseMode(ImageScrollBox::mmSelect);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setCursor(Qt::CrossCursor);
    // Black around the picture, as the multi-image dialogs show it (the
    // view paints that area in its Dark colour).
    QPalette pal = view_->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Dark, Qt::black);
    view_->setPalette(pal);
    view_->viewport()->setAutoFillBackground(true);
    view_->setMinimumSize(200, 160);

    FirstImageBtn = toolButton(this, "FirstImageBtn", "First Image", QStyle::SP_MediaSkipBackward);
    PrevImageBtn = toolButton(this, "PrevImageBtn", "Previous Image", QStyle::SP_MediaSeekBackward);
    NextImageBtn = toolButton(this, "NextImageBtn", "Next Image", QStyle::SP_MediaSeekForward);
    LastImageBtn = toolButton(this, "LastImageBtn", "Last Image", QStyle::SP_MediaSkipForward);
    ToggleBtn = new QPushButton(QStringLiteral("Select"), this);
    ToggleBtn->setObjectName(QStringLiteral("ToggleBtn"));
    ToggleAllBtn = new QPushButton(QStringLiteral("Select All"), this);
    ToggleAllBtn->setObjectName(QStringLiteral("ToggleAllBtn"));
    ToggleAllBtn->setToolTip(QStringLiteral("Select All Images"));
    ZoomFitBtn = toolButton(this, "ZoomFitBtn", "Fit to Window", QStyle::SP_TitleBarMaxButton);
    ZoomInBtn = toolButton(this, "ZoomIn", "Zoom In", QStyle::SP_CustomBase);
    ZoomInBtn->setText(QStringLiteral("+"));
    ZoomOutBtn = toolButton(this, "ZoomOut", "Zoom Out", QStyle::SP_CustomBase);
    ZoomOutBtn->setText(QStringLiteral("-"));
    for (QPushButton* b : {ToggleBtn, ToggleAllBtn}) b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {FirstImageBtn, PrevImageBtn, NextImageBtn, LastImageBtn}) buttons->addWidget(b);
    buttons->addSpacing(8);
    buttons->addWidget(ToggleBtn);
    buttons->addWidget(ToggleAllBtn);
    buttons->addStretch(1);
    for (QToolButton* b : {ZoomFitBtn, ZoomInBtn, ZoomOutBtn}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);

    connect(FirstImageBtn, &QToolButton::clicked, this, &PreviewPane::First);
    connect(PrevImageBtn, &QToolButton::clicked, this, &PreviewPane::Previous);
    connect(NextImageBtn, &QToolButton::clicked, this, &PreviewPane::Next);
    connect(LastImageBtn, &QToolButton::clicked, this, &PreviewPane::Last);
    connect(ToggleBtn, &QPushButton::clicked, this, &PreviewPane::ToggleSelected);
    connect(ToggleAllBtn, &QPushButton::clicked, this, &PreviewPane::SelectAll);
    // The zoom buttons act on the press, so Shift is read as it is then.
    connect(ZoomFitBtn, &QToolButton::pressed, this, &PreviewPane::ZoomFit);
    connect(ZoomInBtn, &QToolButton::pressed, this, [this] { ZoomIn(QApplication::keyboardModifiers()); });
    connect(ZoomOutBtn, &QToolButton::pressed, this, [this] { ZoomOut(QApplication::keyboardModifiers()); });
    // The marks are drawn into the copy at the view's scale: a new zoom
    // draws them again.
    connect(view_, &ImageScrollBox::zoomChanged, this, [this] {
        if (overlay_ && !showing_) ShowCurrent();
    });
    connect(view_, &ImageScrollBox::imageMouseMove, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, double x, double y) {
                int c = 0, r = 0;
                TMDIChild* w = CurrentWindow();
                if (!w || !clip(x, y, &c, &r)) return;
                w->Notify(ieMouseMove, c, r);
                emit imageMouseMove(c, r);
            });
    connect(view_, &ImageScrollBox::imageMouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers mods, double x, double y) {
                int c = 0, r = 0;
                if (!CurrentWindow() || !clip(x, y, &c, &r)) return;
                emit imageMouseDown(button, mods, c, r);
            });
    ShowCurrent();
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::SetWindows(const QList<TMDIChild*>& windows) {
    windows_.assign(windows.begin(), windows.end());
    selected_.assign(windows_.size(), false);
    index_ = 0;
    ShowCurrent();
    emit currentChanged(index_);
}

QList<TMDIChild*> PreviewPane::Windows() const {
    QList<TMDIChild*> list;
    for (const QPointer<TMDIChild>& w : windows_) list.push_back(w.data());
    return list;
}

TMDIChild* PreviewPane::CurrentWindow() const {
    if (index_ < 0 || index_ >= Count()) return nullptr;
    return windows_[static_cast<std::size_t>(index_)].data();
}

void PreviewPane::SetCurrentIndex(int index) {
    if (windows_.empty()) return;
    index_ = std::clamp(index, 0, Count() - 1);
    ShowCurrent();
    emit currentChanged(index_);
}

bool PreviewPane::IsSelected(int index) const {
    return index >= 0 && index < Count() && selected_[static_cast<std::size_t>(index)];
}

void PreviewPane::SetSelected(int index, bool selected) {
    if (index < 0 || index >= Count()) return;
    selected_[static_cast<std::size_t>(index)] = selected;
    if (index == index_) ShowCurrent();
    emit selectionChanged(index);
}

void PreviewPane::SetSelectionEnabled(bool enabled) {
    selectionEnabled_ = enabled;
    ToggleBtn->setVisible(enabled);
    ToggleAllBtn->setVisible(enabled);
    ShowCurrent();
}

void PreviewPane::SetOverlay(Overlay overlay) {
    overlay_ = std::move(overlay);
    ShowCurrent();
}

double PreviewPane::ImagePixelsPerScreenPixel() const {
    const double zoom = view_->Zoom();
    return zoom > 0.0 ? 100.0 / zoom : 1.0;
}

void PreviewPane::DrawMark(QPainter& p, const QPointF& centre, const QList<int>& radii, const QString& label,
                           MarkShape shape) const {
    const double s = ImagePixelsPerScreenPixel();
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, std::max(1.0, 2.0 * s)));
    double outer = 0.0;
    for (int r : radii) {
        const double radius = std::max(static_cast<double>(r) + 0.5, 5.0 * s);
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        if (shape == MarkShape::Square)
            p.drawRect(box);
        else
            p.drawEllipse(box);
        outer = std::max(outer, radius);
    }
    const double tick = 6.0 * s;
    for (const QPointF& d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
        p.drawLine(centre + d * outer, centre + d * (outer + tick));
    if (!label.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(13.0 * s))));
        font.setBold(true);
        p.setFont(font);
        p.drawText(centre + QPointF(outer + 2.0 * s, -outer), label);
    }
    p.restore();
}

void PreviewPane::ShowCurrent() {
    const QScopedValueRollback<bool> showing(showing_, true);
    TMDIChild* w = CurrentWindow();
    if (!w) {
        label_->setText(QStringLiteral("Image"));
        view_->setPicture(QImage());
        view_->Redraw();
        return;
    }
    const int h = view_->horizontalScrollBar()->value(), v = view_->verticalScrollBar()->value();
    QImage copy = w->Picture().copy();
    if (copy.format() != QImage::Format_BGR888 && copy.format() != QImage::Format_RGB32)
        copy = copy.convertToFormat(QImage::Format_RGB32);
    label_->setText(QStringLiteral("Image %1 of %2: %3").arg(index_ + 1).arg(Count()).arg(w->windowTitle()));
    if ((selectionEnabled_ && selected_[static_cast<std::size_t>(index_)]) || overlay_) {
        QPainter p(&copy);
        if (selectionEnabled_ && selected_[static_cast<std::size_t>(index_)]) drawSelectionSymbol(p);
        if (overlay_) overlay_(p, index_);
    }
    view_->setPicture(copy);
    view_->Redraw();
    view_->horizontalScrollBar()->setValue(h);
    view_->verticalScrollBar()->setValue(v);
}

QImage PreviewPane::ShownPicture() const { return view_->picture(); }

void PreviewPane::First() { SetCurrentIndex(0); }

void PreviewPane::Previous() {
    if (windows_.empty()) return;
    SetCurrentIndex(index_ == 0 ? Count() - 1 : index_ - 1);
}

void PreviewPane::Next() {
    if (windows_.empty()) return;
    SetCurrentIndex(index_ + 1 >= Count() ? 0 : index_ + 1);
}

void PreviewPane::Last() { SetCurrentIndex(Count() - 1); }

void PreviewPane::ToggleSelected() {
    if (windows_.empty()) return;
    SetSelected(index_, !IsSelected(index_));
}

void PreviewPane::SelectAll() {
    if (windows_.empty()) return;
    // Sets every flag; it never clears one.
    std::fill(selected_.begin(), selected_.end(), true);
    ShowCurrent();
    for (int i = 0; i < Count(); ++i) emit selectionChanged(i);
}

void PreviewPane::ZoomFit() {
    if (view_->zoomMode() == ImageScrollBox::zmFullPage) {
        view_->setZoom(100.0);
    } else {
        view_->setZoomMode(ImageScrollBox::zmFullPage);
    }
}

void PreviewPane::ZoomIn(Qt::KeyboardModifiers modifiers) {
    const double zoom = view_->Zoom();
    if (modifiers & Qt::ShiftModifier)
        view_->setZoom(100.0);
    else
        view_->setZoom(zoom < 400.0 ? zoom + 10.0 : zoom);
}

void PreviewPane::ZoomOut(Qt::KeyboardModifiers modifiers) {
    const double zoom = view_->Zoom();
    if (modifiers & Qt::ShiftModifier)
        view_->setZoom(100.0);
    else
        view_->setZoom(zoom > 10.0 ? zoom - 10.0 : zoom);
}

bool PreviewPane::clip(double x, double y, int* column, int* row) const {
    const QImage& pic = view_->picture();
    if (pic.isNull() || !std::isfinite(x) || !std::isfinite(y)) return false;
    *column = std::clamp(static_cast<int>(std::trunc(x)), 0, pic.width() - 1);
    *row = std::clamp(static_cast<int>(std::trunc(y)), 0, pic.height() - 1);
    return true;
}
