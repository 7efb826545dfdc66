// Widgets the colour adjustment dialogs share: the 106 x 106 patch views and
// a slider with its value shown beside it.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <initializer_list>

class ImageScrollBox;
class QComboBox;
class QDialog;
class QPushButton;
class TMDIChild;
class QHBoxLayout;
class QLabel;
class QSlider;
class QWidget;

// A view of the preview patch: fitted, no scroll bars, black around.
ImageScrollBox* MakePatchView(QWidget* parent, const char* name, const QString& hint);

// A horizontal slider lo..hi starting at 0, with a value indicator reading
// "<value> <unit>" (the value as a whole number) kept up to date.
QSlider* MakeValueSlider(QWidget* parent, const char* name, int lo, int hi, const QString& unit, QLabel** indicator);
// Apply ("&Apply", default), Close and help buttons of the dialogs that make
// a new window from others, in a row at the right; Close accepts the dialog.
QHBoxLayout* MakeApplyCloseHelp(QDialog* dialog, QPushButton** apply, QPushButton** close,
                                QPushButton** help);

// Lists the open image windows in window order, the one on top first (gray
// ones only when grayOnly), in every list with none chosen; windows gets them
// in the lists' order.
void ListImageWindows(QList<QPointer<TMDIChild>>* windows, std::initializer_list<QComboBox*> lists,
                      bool grayOnly);
// The window chosen in list, or null when none is or it has closed.
TMDIChild* ChosenWindow(const QList<QPointer<TMDIChild>>& windows, const QComboBox* list);

// Sets a slider made above without running its handlers; its indicator follows.
void SetSliderQuietly(QSlider* slider, int value);
