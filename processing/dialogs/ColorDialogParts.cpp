#include "ColorDialogParts.h"

#include "ChildWin.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "PreviewPatch.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVariant>

ImageScrollBox* MakePatchView(QWidget* parent, const char* name, const QString& hint) {
    auto* v = new ImageScrollBox(parent);
    v->setObjectName(QString::fromUtf8(name));
    v->setFixedSize(PreviewPatchSize, PreviewPatchSize);
    v->setZoomMode(ImageScrollBox::zmFullPage);
    v->setMouseMode(ImageScrollBox::mmSelect);
    v->setToolTip(hint);
    QPalette pal = v->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    v->setPalette(pal);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return v;
}

QSlider* MakeValueSlider(QWidget* parent, const char* name, int lo, int hi, const QString& unit, QLabel** indicator) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromUtf8(name));
    s->setRange(lo, hi);
    s->setValue(0);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval((hi - lo) / 4);
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(name) + QStringLiteral("Value"));
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-000 ") + unit));
    label->setProperty("unit", unit);
    auto show = [label, unit](int v) { label->setText(QString::number(v) + QLatin1Char(' ') + unit); };
    show(0);
    QObject::connect(s, &QSlider::valueChanged, label, show);
    s->setProperty("indicator", QVariant::fromValue(static_cast<QObject*>(label)));
    if (indicator) *indicator = label;
    return s;
}

void SetSliderQuietly(QSlider* slider, int value) {
    {
        const QSignalBlocker block(slider);
        slider->setValue(value);
    }
    if (auto* label = qobject_cast<QLabel*>(slider->property("indicator").value<QObject*>()))
        label->setText(QString::number(slider->value()) + QLatin1Char(' ') + label->property("unit").toString());
}

QHBoxLayout* MakeApplyCloseHelp(QDialog* dialog, QPushButton** apply, QPushButton** close,
                                QPushButton** help) {
    *apply = new QPushButton(QStringLiteral("&Apply"), dialog);
    (*apply)->setObjectName(QStringLiteral("ApplyBtn"));
    (*apply)->setDefault(true);
    (*apply)->setToolTip(QStringLiteral("Apply Settings"));
    *close = new QPushButton(QStringLiteral("Close"), dialog);
    (*close)->setObjectName(QStringLiteral("CloseBtn"));
    (*close)->setToolTip(QStringLiteral("Close Dialog"));
    (*close)->setAutoDefault(false);
    *help = new QPushButton(QStringLiteral("?"), dialog);
    (*help)->setObjectName(QStringLiteral("HelpBtn"));
    (*help)->setToolTip(QStringLiteral("Help"));
    (*help)->setAutoDefault(false);
    QObject::connect(*close, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(*apply);
    row->addWidget(*close);
    row->addWidget(*help);
    return row;
}

void ListImageWindows(QList<QPointer<TMDIChild>>* windows, std::initializer_list<QComboBox*> lists,
                      bool grayOnly) {
    for (QComboBox* c : lists)
        c->clear();
    windows->clear();
    // Window order: the window on top first.
    const QList<TMDIChild*> children = MainForm ? MainForm->ChildrenInWindowOrder() : QList<TMDIChild*>();
    for (TMDIChild* child : children) {
        if (grayOnly && !child->IsGray()) continue;
        for (QComboBox* c : lists)
            c->addItem(child->windowTitle());
        *windows << child;
    }
    for (QComboBox* c : lists)
        c->setCurrentIndex(-1);
}

TMDIChild* ChosenWindow(const QList<QPointer<TMDIChild>>& windows, const QComboBox* list) {
    const int k = list->currentIndex();
    return k >= 0 && k < windows.size() ? windows[k].data() : nullptr;
}
