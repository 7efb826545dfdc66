#include "DialogButtons.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>

void AddDialogButtons(QWidget* dialog, QBoxLayout* layout, QPushButton** help,
                      std::initializer_list<DialogButton> buttons) {
    auto* row = new QHBoxLayout;
    auto* h = new QPushButton(QStringLiteral("?"), dialog);
    h->setFixedWidth(h->sizeHint().height());
    h->setObjectName(QStringLiteral("HelpBtn"));
    h->setToolTip(QStringLiteral("Help"));
    h->setAutoDefault(false);
    row->addWidget(h);
    row->addStretch(1);
    if (help) *help = h;
    bool first = true;
    for (const DialogButton& spec : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(spec.caption), dialog);
        b->setObjectName(QString::fromUtf8(spec.name));
        b->setToolTip(QString::fromUtf8(spec.hint));
        b->setAutoDefault(false);
        b->setDefault(first);
        first = false;
        row->addWidget(b);
        if (spec.button) *spec.button = b;
    }
    layout->addLayout(row);
}
