#include "Commands.h"

#include "AdjustDisplay.h"
#include "Main.h"
#include "PixelMath.h"
#include "Stretch.h"
#include "Threshold.h"
#include "about.h"
#include "ActionTable.h"
#include "BlendDlg.h"
#include "AnnotateDlg.h"
#include "CalendarDlg.h"
#include "ColorBrightnessDlg.h"
#include "ColorCurvesDlg.h"
#include "ColorHLSDlg.h"
#include "ColorHistogramDlg.h"
#include "ColorSeparation.h"
#include "CombineColorDlg.h"
#include "DDPDlg.h"
#include "ExpressionsDlg.h"
#include "FileNewDlg.h"
#include "FilterCCDDlg.h"
#include "FilterRGBDlg.h"
#include "FixedFilter.h"
#include "ContourDlg.h"
#include "FullScreenDlg.h"
#include "SurfaceDlg.h"
#include "HeaderWin.h"
#include "Main.h"
#include "PixelScaleDlg.h"
#include "Preferences.h"
#include "Projects.h"
#include "TrackingLogViewerDlg.h"
#include "UnsharpMaskDlg.h"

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
    {"ProcessUnsharpMask", &ProcessUnsharpMaskExecute},
    {"ProcessDDP", &ProcessDDPExecute},
    {"ProcessCustomCCDFilter", &ProcessCustomCCDFilterExecute},
    {"ProcessCustomRGBFilter", &ProcessCustomRGBFilterExecute},
    {"ProcessStretch", &StretchCommand},
    {"ProcessThreshold", &ThresholdCommand},
    {"ProcessPixelMath", &PixelMathCommand},
    {"ProcessAnnotate", &ProcessAnnotateExecute},
    {"ProcessExpressions", &ProcessExpressionsExecute},
    // Filter
    // Multi-Image
    {"MultipleImageCalibrate", &MultipleImageCalibrateExecute},
    {"MultipleImageCombine", &MultipleImageCombineExecute},
    {"MultipleImageBlend", &MultipleImageBlendExecute},
    // Color
    {"ColorSeparateRGB", &SeparateRGB},
    {"ColorSeparateHLS", &SeparateHLS},
    {"ColorSeparateHSV", &SeparateHSV},
    {"ColorSeparateCMY", &SeparateCMY},
    {"ColorCombine", &ColorCombineExecute},
    {"ColorHLS", &ColorHLSExecute},
    {"ColorBrightness", &ColorBrightnessExecute},
    {"ColorHistogram", &ColorHistogramExecute},
    {"ColorCurves", &ColorCurvesExecute},
    // Analyze
    {"AnalyzeContourPlot", &AnalyzeContourPlotExecute},
    {"AnalyzeSurfacePlot", &AnalyzeSurfacePlotExecute},
    // Tools
    {"ToolsPixelScale", &ToolsPixelScaleExecute},
    {"ToolsTrackingLogViewer", &ToolsTrackingLogViewerExecute},
    {"ToolsCalendar", &ToolsCalendarExecute},
    // File, View, Help
    {"ViewAdjustDisplay", &AdjustDisplayCommand},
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
    // The Filter menu's fixed filters: one routine, the code from the action table.
    for (const ActionSpec& spec : FilterActionSpecs()) {
        const int code = FixedFilterCode(spec.name);
        main.SetHandler(QString::fromUtf8(spec.name), [code] { ApplyFixedFilter(code); });
    }
}
