#include "Commands.h"

#include "CalendarDlg.h"
#include "EmailDlg.h"
#include "FileViewerDlg.h"
#include "FullScreenDlg.h"
#include "HtmlViewerDlg.h"
#include "Main.h"
#include "PixelScaleDlg.h"
#include "PrintPreviewDlg.h"
#include "RetrieveDSSDlg.h"
#include "TrackingLogViewerDlg.h"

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
    // Filter
    // Multi-Image
    // Color
    // Analyze
    // Tools
    {"ToolsPixelScale", &ToolsPixelScaleExecute},
    {"ToolsTrackingLogViewer", &ToolsTrackingLogViewerExecute},
    {"ToolsCalendar", &ToolsCalendarExecute},
    {"ToolsHtmlViewer", &ToolsHtmlViewerExecute},
    {"ToolsFileViewer", &ToolsFileViewerExecute},
    // File, View, Help
    {"FilePrint", &FilePrintExecute},
    {"SendToEmail", &SendToEmailExecute},
    {"FileRetrieveDSSImage", &FileRetrieveDSSImageExecute},
    {"ViewFullScreen", &ViewFullScreenExecute},
    {"HelpSupport", &HelpSupportExecute},
    {nullptr, nullptr},
};

} // namespace

void InstallCommands(TMainForm& main) {
    for (const CommandRow& row : kCommands)
        if (row.action) main.SetHandler(QString::fromUtf8(row.action), row.handler);
}
