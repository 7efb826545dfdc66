// A print job sent in steps (a sheet, or a block of report lines, each) on
// the GUI thread behind a modal progress window with Cancel. The window's own
// loop runs the steps from a timer, so nothing processes input inside a step
// and no second command can start meanwhile; closing the main window ends
// the job at the next step.
#pragma once

#include <QString>

#include <functional>

class QWidget;

struct PrintSteps {
    QString Title;   // the window's caption; "Print Progress" when empty
    QString Message; // its first line; "Sending Pages To Printer" when empty
    int Count = 0;   // number of steps
    std::function<void(int step)> Run;       // throws Exception on failure
    std::function<QString(int step)> Label;  // second line before a step
    bool ShowProgress = true;                // false: all steps at once, no cancel
    bool ShowCancel = true;
};

enum class PrintOutcome { Done, Cancelled };

// Runs the steps in order; what a step throws is thrown here once the
// window is gone. Cancelled when the user pressed Cancel or the window was
// closed before the last step.
PrintOutcome RunPrintSteps(QWidget* owner, const PrintSteps& steps);

// True while a job's progress window is up.
bool PrintJobRunning();
