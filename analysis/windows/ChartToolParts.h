// What the chart tool windows (histogram, line and radial profile) build
// alike: the tool bar, the chart's context menu and the actions' handlers,
// and replotting the active image window.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QToolBar;
class QWidget;
class TChartPanel;
class TToolFormBase;

namespace charttool {

// Update, Copy (Ctrl+C), Options... and Help... (F1); Copy and Help answer
// their keys anywhere in the form.
QToolBar* ToolBar(QWidget* form, QAction** update, QAction** copy, QAction** options, QAction** help);

// Binds the tool bar's actions (Update runs onUpdate guarded, Copy copies the
// chart, Options... opens its options under optionsTitle, Help... shows
// helpContext) and gives the chart its context menu. Returns the checkable
// "Toolbar" action that shows and hides the bar.
QAction* WireActions(QWidget* form, TChartPanel* graph, QToolBar* bar, QAction* update, QAction* copy,
                     QAction* options, QAction* help, const QString& optionsTitle, int helpContext,
                     std::function<void()> onUpdate);

// Sends the form an event of code for the active image window, if any;
// guarded shows the error instead of passing it on.
void NotifyActive(QWidget* widget, TToolFormBase* form, std::uint16_t code, bool guarded);

} // namespace charttool
