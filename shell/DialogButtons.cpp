#include "DialogButtons.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include <vector>

namespace {

template <class Buttons> void addRow(QBoxLayout* layout, QWidget* help, const Buttons& buttons) {
    auto* row = new QHBoxLayout;
    row->addWidget(help);
    row->addStretch(1);
    for (QWidget* b : buttons)
        row->addWidget(b);
    layout->addLayout(row);
}

} // namespace

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setAutoDefault(false);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QToolButton* MakeHelpToolButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("HelpBtn"));
    b->setText(QStringLiteral("?"));
    b->setToolTip(QStringLiteral("Help"));
    return b;
}

void AddButtonRow(QBoxLayout* layout, QWidget* help, std::initializer_list<QWidget*> buttons) {
    addRow(layout, help, buttons);
}

void AddDialogButtons(QWidget* dialog, QBoxLayout* layout, QPushButton** help,
                      std::initializer_list<DialogButton> buttons) {
    auto* h = new QPushButton(QStringLiteral("?"), dialog);
    h->setFixedWidth(h->sizeHint().height());
    h->setObjectName(QStringLiteral("HelpBtn"));
    h->setToolTip(QStringLiteral("Help"));
    h->setAutoDefault(false);
    if (help) *help = h;
    std::vector<QWidget*> made;
    bool first = true;
    for (const DialogButton& entry : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(entry.caption), dialog);
        b->setObjectName(QString::fromUtf8(entry.name));
        b->setToolTip(QString::fromUtf8(entry.hint));
        b->setAutoDefault(false);
        b->setDefault(first);
        first = false;
        made.push_back(b);
        if (entry.button) *entry.button = b;
    }
    addRow(layout, h, made);
}
