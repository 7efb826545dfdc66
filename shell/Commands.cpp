#include "Commands.h"

#include "AdjustDisplay.h"
#include "Main.h"
#include "PixelMath.h"
#include "Stretch.h"
#include "Threshold.h"
#include "about.h"
#include "AnnotateDlg.h"
#include "CalendarDlg.h"
#include "EditPixelsDlg.h"
#include "ExpressionsDlg.h"
#include "FileNewDlg.h"
#include "ContourDlg.h"
#include "FullScreenDlg.h"
#include "SurfaceDlg.h"
#include "HeaderWin.h"
#include "HistogramDlg.h"
#include "LineProfileDlg.h"
#include "MagnifierDlg.h"
#include "Main.h"
#include "PixelScaleDlg.h"
#include "StatisticsDlg.h"
#include "Preferences.h"
#include "Projects.h"
#include "RadialProfileDlg.h"
#include "TrackingLogViewerDlg.h"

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
    {"ProcessStretch", &StretchCommand},
    {"ProcessThreshold", &ThresholdCommand},
    {"ProcessPixelMath", &PixelMathCommand},
    {"ProcessExpressions", &ProcessExpressionsExecute},
    // Filter
    // Multi-Image
    {"MultipleImageCalibrate", &MultipleImageCalibrateExecute},
    {"MultipleImageCombine", &MultipleImageCombineExecute},
    // Color
    // Analyze
    {"AnalyzeStatistics", &AnalyzeStatisticsExecute},
    {"AnalyzeHistogram", &AnalyzeHistogramExecute},
    {"AnalyzeLineProfile", &AnalyzeLineProfileExecute},
    {"AnalyzeRadialProfile", &AnalyzeRadialProfileExecute},
    {"AnalyzeContourPlot", &AnalyzeContourPlotExecute},
    {"AnalyzeSurfacePlot", &AnalyzeSurfacePlotExecute},
    // Tools
    {"ToolsPixelScale", &ToolsPixelScaleExecute},
    {"ToolsTrackingLogViewer", &ToolsTrackingLogViewerExecute},
    {"ToolsCalendar", &ToolsCalendarExecute},
    // File, View, Help
    {"ViewAdjustDisplay", &AdjustDisplayCommand},
    // File, Edit, View, Help
    {"EditPixels", &EditPixelsExecute},
    {"EditFITSHeader", &EditFITSHeaderExecute},
    {"FileNew", &ShowFileNewDlg},
    {"FileProjects", &ShowProjectsDlg},
    {"ViewPreferences", &ShowPreferencesDlg},
    {"HelpAbout", &ShowAboutBox},
    {"ViewFullScreen", &ViewFullScreenExecute},
    {"ViewMagnifier", &ViewMagnifierExecute},
    {nullptr, nullptr},
};

} // namespace

void InstallCommands(TMainForm& main) {
    for (const CommandRow& row : kCommands)
        if (row.action) main.SetHandler(QString::fromUtf8(row.action), row.handler);
}
