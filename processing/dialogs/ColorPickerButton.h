// A button showing a colour; its menu offers a palette of common colours and
// "More Colors..." for any other (no system colours).
#pragma once

#include <QColor>
#include <QToolButton>

class TColorPickerButton : public QToolButton {
    Q_OBJECT
public:
    explicit TColorPickerButton(QWidget* parent = nullptr);

    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    // The custom-colour entry: a colour dialog shown through ModalService.
    void MoreColorsClick();

signals:
    void colorChanged(const QColor& color);

private:
    QColor color_ = Qt::black;
};
