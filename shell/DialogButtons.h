// The button row of the dialogs: a help button at the left, then
// the dialog's buttons at the right, the first of them the default.
#pragma once

#include <QString>

#include <initializer_list>

class QBoxLayout;
class QPushButton;
class QToolButton;
class QWidget;

struct DialogButton {
    QPushButton** button; // receives the made button
    const char* name;
    const char* caption;
    const char* hint;
};

// A push button that never becomes the default by taking the focus.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QString& hint = {});
// The small "?" help button ("HelpBtn", hint "Help").
QToolButton* MakeHelpToolButton(QWidget* parent);

// Lays out a button row: help at the left, the others at the right.
void AddButtonRow(QBoxLayout* layout, QWidget* help, std::initializer_list<QWidget*> buttons);

// Adds the row to layout; *help gets the help button.
void AddDialogButtons(QWidget* dialog, QBoxLayout* layout, QPushButton** help,
                      std::initializer_list<DialogButton> buttons);
