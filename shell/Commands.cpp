#include "Commands.h"

#include "FileNewDlg.h"
#include "Main.h"

#include "Border.h"
#include "Resize.h"
#include "Rotate.h"
#include "Shift.h"
#include "Preferences.h"
#include "Projects.h"
#include "about.h"

namespace {

// One row a command: the action's name and the function it runs. Each
// handler finds the active image window itself (MainForm->ActiveChild()) and
// runs image changes through RunImageCommand.
struct CommandRow {
    const char* action;
    void (*handler)();
};

const CommandRow kCommands[] = {
    // Process
    {"ProcessResize", &ProcessResizeExecute},
    {"ProcessRotate", &ProcessRotateExecute},
    {"ProcessShift", &ProcessShiftExecute},
    {"ProcessBorder", &ProcessBorderExecute},
    // Filter
    // Multi-Image
    // Color
    // Analyze
    // Tools
    // File, View, Help
    {"FileNew", &ShowFileNewDlg},
    {"FileProjects", &ShowProjectsDlg},
    {"ViewPreferences", &ShowPreferencesDlg},
    {"HelpAbout", &ShowAboutBox},
    {nullptr, nullptr},
};

} // namespace

void InstallCommands(TMainForm& main) {
    for (const CommandRow& row : kCommands)
        if (row.action) main.SetHandler(QString::fromUtf8(row.action), row.handler);
}
