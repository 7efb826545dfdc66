#include "ColorPickerButton.h"

#include "ModalService.h"

#include <QColorDialog>
#include <QMenu>
#include <QPixmap>

TColorPickerButton::TColorPickerButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    const struct {
        const char* name;
        QColor color;
    } palette[] = {{"Black", Qt::black},         {"White", Qt::white},       {"Red", Qt::red},
                   {"Green", Qt::green},         {"Blue", Qt::blue},         {"Yellow", Qt::yellow},
                   {"Cyan", Qt::cyan},           {"Magenta", Qt::magenta},   {"Gray", Qt::gray},
                   {"Dark Gray", Qt::darkGray},  {"Dark Red", Qt::darkRed},  {"Dark Green", Qt::darkGreen},
                   {"Dark Blue", Qt::darkBlue},  {"Olive", Qt::darkYellow}, {"Teal", Qt::darkCyan},
                   {"Purple", Qt::darkMagenta}};
    for (const auto& p : palette) {
        QPixmap swatch(16, 16);
        swatch.fill(p.color);
        const QColor c = p.color;
        menu->addAction(QIcon(swatch), QString::fromLatin1(p.name), this, [this, c] { SetColor(c); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("More Colors..."), this, &TColorPickerButton::MoreColorsClick);
    setMenu(menu);
    SetColor(Qt::black);
}

void TColorPickerButton::SetColor(const QColor& color) {
    color_ = color;
    QPixmap swatch(32, 14);
    swatch.fill(color);
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
    emit colorChanged(color);
}

void TColorPickerButton::MoreColorsClick() {
    QColorDialog dialog(color_, this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (ModalService::exec(&dialog) == QDialog::Accepted) SetColor(dialog.currentColor());
}
