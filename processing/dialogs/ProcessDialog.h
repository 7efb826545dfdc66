// The look every processing dialog shares: a dialog frame that stays on top,
// an OK button ("Apply Settings", default), a Cancel or Close button
// ("Close Dialog") and a help button, and the caption "<name> - <window>".
#pragma once

#include "ToolForm.h"

#include <QDialog>

class QPushButton;
class QToolButton;
class QBoxLayout;
class TMDIChild;

class TProcessDialog : public TToolForm<QDialog> {
    Q_OBJECT
public:
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

protected:
    TProcessDialog(QWidget* owner, const QString& name, int helpContext,
                   const QString& cancelText = QStringLiteral("Cancel"));
    // Puts the button row under the dialog's fields.
    void AddButtons(QBoxLayout* layout);
    // The caption "<name> - <window caption>" when there is a window.
    void TitleFor(const TMDIChild* child);

private:
    QString name_;
};
