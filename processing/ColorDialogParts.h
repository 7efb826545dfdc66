// Widgets the colour adjustment dialogs share: the 106 x 106 patch views and
// a slider with its value shown beside it.
#pragma once

#include <QString>

class ImageScrollBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QWidget;

// A view of the preview patch: fitted, no scroll bars, black around.
ImageScrollBox* MakePatchView(QWidget* parent, const char* name, const QString& hint);

// A horizontal slider lo..hi starting at 0, with a value indicator reading
// "<value> <unit>" (the value as a whole number) kept up to date.
QSlider* MakeValueSlider(QWidget* parent, const char* name, int lo, int hi, const QString& unit, QLabel** indicator);
// Sets a slider made above without running its handlers; its indicator follows.
void SetSliderQuietly(QSlider* slider, int value);
