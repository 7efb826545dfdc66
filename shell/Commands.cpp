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
#include "EditPixelsDlg.h"
#include "ColorSeparation.h"
#include "CombineColorDlg.h"
#include "DDPDlg.h"
#include "ExpressionsDlg.h"
#include "FileNewDlg.h"
#include "FilterCCDDlg.h"
#include "FilterRGBDlg.h"
#include "FixedFilter.h"
#include "Calibrate.h"
#include "Combine.h"
#include "EmailDlg.h"
#include "ExpressionsDlg.h"
#include "FileNewDlg.h"
#include "FileViewerDlg.h"
#include "ContourDlg.h"
#include "FullScreenDlg.h"
#include "SurfaceDlg.h"
#include "HeaderWin.h"
#include "HistogramDlg.h"
#include "LineProfileDlg.h"
#include "MagnifierDlg.h"
#include "HtmlViewerDlg.h"
#include "Main.h"
#include "PixelScaleDlg.h"
#include "StatisticsDlg.h"
#include "Preferences.h"
#include "PrintPreviewDlg.h"
#include "Projects.h"
#include "RadialProfileDlg.h"
#include "TrackingLogViewerDlg.h"
#include "UnsharpMaskDlg.h"

#include "Align.h"
#include "Blink.h"
#include "Border.h"
#include "Calibrate.h"
#include "Combine.h"
#include "Repair.h"
#include "Resize.h"
#include "Rotate.h"
#include "Shift.h"
#include "MeasureDlg.h"
#include "PhotometryDlg.h"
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
    {"ProcessUnsharpMask", &ProcessUnsharpMaskExecute},
    {"ProcessDDP", &ProcessDDPExecute},
    {"ProcessCustomCCDFilter", &ProcessCustomCCDFilterExecute},
    {"ProcessCustomRGBFilter", &ProcessCustomRGBFilterExecute},
    {"ProcessStretch", &StretchCommand},
    {"ProcessThreshold", &ThresholdCommand},
    {"ProcessPixelMath", &PixelMathCommand},
    {"ProcessAnnotate", &ProcessAnnotateExecute},
    {"ProcessExpressions", &ProcessExpressionsExecute},
    {"ProcessResize", &ProcessResizeExecute},
    {"ProcessRotate", &ProcessRotateExecute},
    {"ProcessShift", &ProcessShiftExecute},
    {"ProcessBorder", &ProcessBorderExecute},
    // Filter
    // Multi-Image
    {"MultipleImageCalibrate", &MultipleImageCalibrateExecute},
    {"MultipleImageCombine", &MultipleImageCombineExecute},
    {"MultipleImageBlend", &MultipleImageBlendExecute},
    {"MultipleImageAlign", &MultipleImageAlignExecute},
    {"MultipleImageRepair", &MultipleImageRepairExecute},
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
    {"AnalyzeStatistics", &AnalyzeStatisticsExecute},
    {"AnalyzeHistogram", &AnalyzeHistogramExecute},
    {"AnalyzeLineProfile", &AnalyzeLineProfileExecute},
    {"AnalyzeRadialProfile", &AnalyzeRadialProfileExecute},
    {"AnalyzePhotometry", &AnalyzePhotometryExecute},
    {"AnalyzeMeasure", &AnalyzeMeasureExecute},
    {"AnalyzeContourPlot", &AnalyzeContourPlotExecute},
    {"AnalyzeSurfacePlot", &AnalyzeSurfacePlotExecute},
    {"AnalyzeBlink", &AnalyzeBlinkExecute},
    // Tools
    {"ToolsPixelScale", &ToolsPixelScaleExecute},
    {"ToolsTrackingLogViewer", &ToolsTrackingLogViewerExecute},
    {"ToolsCalendar", &ToolsCalendarExecute},
    {"ToolsHtmlViewer", &ToolsHtmlViewerExecute},
    {"ToolsFileViewer", &ToolsFileViewerExecute},
    // File, View, Help
    {"ViewAdjustDisplay", &AdjustDisplayCommand},
    // File, Edit, View, Help
    {"EditPixels", &EditPixelsExecute},
    {"FilePrint", &FilePrintExecute},
    {"SendToEmail", &SendToEmailExecute},
    {"FileRetrieveDSSImage", &FileRetrieveDSSImageExecute},
    {"EditFITSHeader", &EditFITSHeaderExecute},
    {"FileNew", &ShowFileNewDlg},
    {"FileProjects", &ShowProjectsDlg},
    {"ViewPreferences", &ShowPreferencesDlg},
    {"HelpAbout", &ShowAboutBox},
    {"ViewFullScreen", &ViewFullScreenExecute},
    {"ViewMagnifier", &ViewMagnifierExecute},
    {"HelpSupport", &HelpSupportExecute},
    {nullptr, nullptr},
};

} // namespace

void InstallCommands(TMainForm& main) {
    // Help opens in the program's own viewer: no browser needed.
    TToolFormBase::SetHelpViewer(&ShowHelpPage);
    for (const CommandRow& row : kCommands)
        if (row.action) main.SetHandler(QString::fromUtf8(row.action), row.handler);
    // The Filter menu's fixed filters: one routine, the code from the action table.
    for (const ActionDef& filter : FilterActionDefs()) {
        const int code = FixedFilterCode(filter.name);
        main.SetHandler(QString::fromUtf8(filter.name), [code] { ApplyFixedFilter(code); });
    }
}

void OpenStartupWindows(TMainForm& main) {
    const TSettings& s = main.Settings;
    const std::pair<bool, QWidget* (*)()> windows[] = {
        {s.StartupMagnifier, [] { return static_cast<QWidget*>(MagnifierDlg()); }},
        {s.StartupLineProfile, [] { return static_cast<QWidget*>(LineProfileDlg()); }},
        {s.StartupRadialProfile, [] { return static_cast<QWidget*>(RadialProfileDlg()); }},
        {s.StartupSurfacePlot, [] { return static_cast<QWidget*>(SurfaceDlg()); }},
        {s.StartupHistogram, [] { return static_cast<QWidget*>(HistogramDlg()); }},
        {s.StartupStatistics, [] { return static_cast<QWidget*>(StatisticsDlg()); }},
    };
    for (const auto& [wanted, window] : windows)
        if (wanted) window()->show();
}
