#include "Commands.h"

#include "ActionTable.h"
#include "DDPDlg.h"
#include "FilterCCDDlg.h"
#include "FilterRGBDlg.h"
#include "FixedFilter.h"
#include "Main.h"
#include "UnsharpMaskDlg.h"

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
    {"ProcessUnsharpMask", &ProcessUnsharpMaskExecute},
    {"ProcessDDP", &ProcessDDPExecute},
    {"ProcessCustomCCDFilter", &ProcessCustomCCDFilterExecute},
    {"ProcessCustomRGBFilter", &ProcessCustomRGBFilterExecute},
    // Filter
    // Multi-Image
    // Color
    // Analyze
    // Tools
    // File, View, Help
    {nullptr, nullptr},
};

} // namespace

void InstallCommands(TMainForm& main) {
    for (const CommandRow& row : kCommands)
        if (row.action) main.SetHandler(QString::fromUtf8(row.action), row.handler);
    // The Filter menu's fixed filters: one routine, the code from the action table.
    for (const ActionSpec& spec : FilterActionSpecs()) {
        const int code = FixedFilterCode(spec.name);
        main.SetHandler(QString::fromUtf8(spec.name), [code] { ApplyFixedFilter(code); });
    }
}
