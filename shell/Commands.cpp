#include "Commands.h"

#include "about.h"
#include "AnnotateDlg.h"
#include "CalendarDlg.h"
#include "CalendarDlg.h"
#include "ExpressionsDlg.h"
#include "FileNewDlg.h"
#include "ContourDlg.h"
#include "FullScreenDlg.h"
#include "SurfaceDlg.h"
#include "HeaderWin.h"
#include "Main.h"
#include "PixelScaleDlg.h"
#include "Preferences.h"
#include "Projects.h"
#include "TrackingLogViewerDlg.h"
#include "about.h"

#include "Calibrate.h"
#include "Combine.h"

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
    {"ProcessAnnotate", &ProcessAnnotateExecute},
    {"ProcessExpressions", &ProcessExpressionsExecute},
    // Filter
    // Multi-Image
    {"MultipleImageCalibrate", &MultipleImageCalibrateExecute},
    {"MultipleImageCombine", &MultipleImageCombineExecute},
    // Color
    // Analyze
    {"AnalyzeContourPlot", &AnalyzeContourPlotExecute},
    {"AnalyzeSurfacePlot", &AnalyzeSurfacePlotExecute},
    // Tools
    {"ToolsPixelScale", &ToolsPixelScaleExecute},
    {"ToolsTrackingLogViewer", &ToolsTrackingLogViewerExecute},
    {"ToolsCalendar", &ToolsCalendarExecute},
    // File, View, Help
    {"EditFITSHeader", &EditFITSHeaderExecute},
    {"FileNew", &ShowFileNewDlg},
    {"FileProjects", &ShowProjectsDlg},
    {"ViewPreferences", &ShowPreferencesDlg},
    {"HelpAbout", &ShowAboutBox},
    {"ViewFullScreen", &ViewFullScreenExecute},
    {nullptr, nullptr},
};

} // namespace

void InstallCommands(TMainForm& main) {
    for (const CommandRow& row : kCommands)
        if (row.action) main.SetHandler(QString::fromUtf8(row.action), row.handler);
}
