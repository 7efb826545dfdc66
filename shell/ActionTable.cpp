#include "ActionTable.h"

#include <cstring>
#include <iterator>

namespace {

const ActionDef kMain[] = {
    // File
    {"FileNew", "New...", "File", "Ctrl+N", 0, ""},
    {"FileOpen", "&Open", "File", "Ctrl+O", 0, ""},
    {"FileSave", "&Save", "File", "Ctrl+S", 3, ""},
    {"FileSaveAs", "Save &As...", "File", "", 3, ""},
    {"FileSaveCopyAs", "Save Copy As...", "File", "", 3, ""},
    {"FileProjects", "Projects...", "File", "", 0, ""},
    {"FileRetrieveDSSImage", "Retrieve DSS Image...", "File", "", 0, ""},
    {"FilePrintSetup", "Print Setup...", "File", "", 0, ""},
    {"FilePrint", "Print...", "File", "Ctrl+P", 3, ""},
    {"SendToEmail", "Mail Recipient (as Attachment)...", "SendTo", "", 0, ""},
    {"FileProperties", "Properties...", "File", "", 3, ""},
    {"FileExit", "E&xit", "File", "", 0, ""},
    // Edit
    {"EditFITSHeader", "FITS Header...", "Edit", "", 4, ""},
    {"EditPixels", "Edit Pixels...", "Edit", "", 0, ""},
    {"EditUndo", "Undo", "Edit", "Ctrl+Z", -1, ""},
    {"EditRedo", "Redo", "Edit", "Ctrl+Y", -1, ""},
    {"EditCrop", "Crop", "Edit", "", 3, ""},
    {"EditFlip", "Flip", "Edit", "", 3, ""},
    {"EditMirror", "Mirror", "Edit", "", 3, ""},
    {"EditCut", "Cu&t", "Edit", "Ctrl+X", 3, ""},
    {"EditCopy", "&Copy", "Edit", "Ctrl+C", 3, ""},
    {"EditPasteAsNewImage", "Paste As &New Image", "Edit", "Ctrl+V", -1, ""},
    // View
    {"ViewFullScreen", "Full Screen", "View", "Ctrl+F", 3, ""},
    {"ViewZoomLevel10", "10%", "View", "", 3, ""},
    {"ViewZoomLevel25", "25%", "View", "", 3, ""},
    {"ViewZoomLevel50", "50%", "View", "", 3, ""},
    {"ViewZoomLevel100", "100%", "View", "", 3, ""},
    {"ViewZoomLevel200", "200%", "View", "", 3, ""},
    {"ViewZoomLevel400", "400%", "View", "", 3, ""},
    {"ViewZoomLevel800", "800%", "View", "", 3, ""},
    {"ViewFitToWindow", "Fit to Window", "View", "", 3, ""},
    {"ViewZoomIn", "Zoom In", "View", "", 3, ""},
    {"ViewZoomOut", "Zoom Out", "View", "", 3, ""},
    {"ViewDragCursor", "Drag Cursor", "View", "", 0, ""},
    {"ViewAdjustDisplay", "Adjust Display...", "View", "Ctrl+A", 4, ""},
    {"ViewMagnifier", "Magnifier...", "View", "", 0, ""},
    {"ViewPreferences", "Preferences...", "View", "", 0, ""},
    // Instruments
    {"SelectSource", "Select Source...", "Instruments", "", 0, ""},
    {"CaptureImage", "Capture...", "Instruments", "", 0, ""},
    {"SelectCamera", "Select Camera...", "Instruments", "", 0, ""},
    {"ControlCamera", "Control Camera...", "Instruments", "", 0, ""},
    {"SelectFocuser", "Select Focuser...", "Instruments", "", 0, ""},
    {"ControlFocuser", "Control Focuser...", "Instruments", "", 0, ""},
    {"SelectTelescope", "Select Telescope...", "Instruments", "", 0, ""},
    {"ControlTelescope", "Control Telescope...", "Instruments", "", 0, ""},
    // Process
    {"ProcessResize", "Resize...", "Process", "", 3, ""},
    {"ProcessRotate", "Rotate...", "Process", "", 3, ""},
    {"ProcessShift", "Shift...", "Process", "", 3, ""},
    {"ProcessUnsharpMask", "Unsharp Mask...", "Process", "", 12, ""},
    {"ProcessDDP", "DDP...", "Process", "", 4, ""},
    {"ProcessStretch", "Stretch...", "Process", "", 3, ""},
    {"ProcessThreshold", "Threshold...", "Process", "", 3, ""},
    {"ProcessPixelMath", "Pixel Math...", "Process", "", 3, ""},
    {"ProcessExpressions", "Expressions...", "Process", "", 3, ""},
    {"ProcessAnnotate", "Annotate...", "Process", "", 3, ""},
    {"ProcessBorder", "Border...", "Process", "", 3, ""},
    {"ProcessCustomCCDFilter", "Custom Filter...", "Process", "", 4, ""},
    {"ProcessCustomRGBFilter", "Custom Filter...", "Process", "", 8, ""},
    // Multi-Image
    {"MultipleImageRepair", "Repair...", "Mutli-Image", "", 4, ""},
    {"MultipleImageCalibrate", "Calibrate...", "Mutli-Image", "", 1, ""},
    {"MultipleImageAlign", "Align...", "Mutli-Image", "", 1, ""},
    {"MultipleImageCombine", "Combine...", "Mutli-Image", "", 1, ""},
    {"MultipleImageBlend", "Blend...", "Mutli-Image", "", 3, ""},
    // Color
    {"ColorSeparateCMY", "CMY", "Color", "", 8, ""},
    {"ColorSeparateHLS", "HLS", "Color", "", 8, ""},
    {"ColorSeparateHSV", "HSV", "Color", "", 8, ""},
    {"ColorSeparateRGB", "RGB", "Color", "", 8, ""},
    {"ColorCombine", "Combine Colors...", "Color", "", 1, ""},
    {"ColorCurves", "Curves...", "Color", "", 8, ""},
    {"ColorHistogram", "Histogram...", "Color", "", 8, ""},
    {"ColorBrightness", "Brightness/Contrast", "Color", "", 8, ""},
    {"ColorHLS", "Hue/Lightness/Saturation", "Color", "", 8, ""},
    {"ColorInvert", "Invert Colors", "Color", "", 8, ""},
    // Analyze
    {"AnalyzePhotometry", "Photometry...", "Analyze", "", 1, ""},
    {"AnalyzeMeasure", "Measure...", "Analyze", "", 1, ""},
    {"AnalyzeBlink", "Blink...", "Analyze", "Ctrl+B", 3, ""},
    {"AnalyzeLineProfile", "Line Profile...", "Analyze", "Ctrl+L", 0, ""},
    {"AnalyzeRadialProfile", "Radial Profile...", "Analyze", "Ctrl+R", 1, ""},
    {"AnalyzeContourPlot", "Contour Plot...", "Analyze", "", 0, ""},
    {"AnalyzeSurfacePlot", "Surface Plot...", "Analyze", "", 0, ""},
    {"AnalyzeHistogram", "Histogram...", "Analyze", "Ctrl+H", 0, ""},
    {"AnalyzeStatistics", "Statistics...", "Analyze", "", 0, ""},
    {"AnalyzeMultiImage", "Multi-Image...", "Analyze", "", 0, ""},
    // Tools
    {"ToolsPixelScale", "Pixel Scale and FOV...", "Tools", "", 0, ""},
    {"ToolsCalendar", "Calendar...", "Tools", "", 0, ""},
    {"ToolsTrackingLogViewer", "Tracking Log Viewer...", "Tools", "", 0, ""},
    {"ToolsHtmlViewer", "HTML Viewer...", "Tools", "", 0, ""},
    {"ToolsFileViewer", "File Viewer...", "Tools", "", 0, ""},
    {"ToolsScript", "Script...", "Tools", "", 0, ""},
    // Window
    {"WindowFitToImage", "Fit to Image", "Window", "", 3, ""},
    {"WindowDuplicate", "Duplicate", "Window", "", 3, ""},
    {"WindowCascade", "&Cascade", "Window", "", -1, ""},
    {"WindowTileHorizontal", "Tile &Horizontally", "Window", "", -1, ""},
    {"WindowTileVertical", "Tile &Vertically", "Window", "", -1, ""},
    {"WindowMinimizeAll", "&Minimize All", "Window", "", -1, ""},
    {"WindowArrangeAll", "&Arrange All", "Window", "", -1, ""},
    {"WindowCloseAll", "Close All", "Window", "", 3, ""},
    // Help
    {"HelpContents", "Vexi Image Help...", "Help", "F1", 0, ""},
    {"HelpSupport", "Support Online...", "Help", "", 0, ""},
    {"HelpAbout", "&About...", "Help", "", 0, ""},
};

struct FilterDef {
    ActionDef def;
    int code;
};

const FilterDef kFilters[] = {
    {{"FilterPrewittVertical", "Prewitt Vertical", "", "", 3, ""}, 0},
    {{"FilterPrewittHorizontal", "Prewitt Horizontal", "", "", 3, ""}, 1},
    {{"FilterSobelVertical", "Sobel Vertical", "", "", 3, ""}, 2},
    {{"FilterSobelHorizontal", "Sobel Horizontal", "", "", 3, ""}, 3},
    {{"FilterLaplacian", "Laplacian", "", "", 3, ""}, 4},
    {{"FilterLaplacian5x5", "Laplacian (5x5)", "", "", 3, ""}, 5},
    {{"FilterGaussian", "Gaussian", "", "", 3, ""}, 6},
    {{"FilterGaussian5x5", "Gaussian (5x5)", "", "", 3, ""}, 7},
    {{"FilterHiPass", "High Pass", "", "", 3, ""}, 8},
    {{"FilterHiPass5x5", "High Pass (5x5)", "", "", 3, ""}, 9},
    {{"FilterSharpen", "Sharpen", "", "", 3, ""}, 10},
    {{"FilterAverage", "Average", "", "", 3, ""}, 11},
    {{"FilterLowPass1", "Low Pass 1", "", "", 3, ""}, 12},
    {{"FilterLowPass2", "Low Pass 2", "", "", 3, ""}, 13},
    {{"FilterLowPass3", "Low Pass 3", "", "", 3, ""}, 14},
    {{"FilterMin", "Min", "", "", 3, ""}, 15},
    {{"FilterMax", "Max", "", "", 3, ""}, 16},
    {{"FilterMedian", "Median", "", "", 3, ""}, 17},
    {{"FilterDespeckle", "Despeckle", "", "", 4, ""}, 18},
};

const ActionDef* filterDefs() {
    static ActionDef defs[std::size(kFilters)];
    static bool filled = [] {
        for (std::size_t i = 0; i < std::size(kFilters); ++i) defs[i] = kFilters[i].def;
        return true;
    }();
    (void)filled;
    return defs;
}

} // namespace

std::span<const ActionDef> MainActionDefs() { return {kMain, std::size(kMain)}; }

std::span<const ActionDef> FilterActionDefs() { return {filterDefs(), std::size(kFilters)}; }

int FixedFilterCode(const char* actionName) {
    for (const FilterDef& f : kFilters)
        if (std::strcmp(f.def.name, actionName) == 0) return f.code;
    return -1;
}

namespace {

constexpr const char* kFileMenu[] = {
    "FileNew", "FileOpen", "FileSave", "FileSaveAs", "FileSaveCopyAs", "|", "FileProjects", "FileRetrieveDSSImage",
    "|", "FilePrintSetup", "FilePrint", "|", ">Send To", "SendToEmail", "<", "FileProperties", "|", "#RecentFiles",
    "FileExit"};
constexpr const char* kEditMenu[] = {"EditFITSHeader", "EditPixels", "|", "EditUndo", "EditRedo", "|", "EditCrop",
                                     "EditFlip", "EditMirror", "|", "EditCut", "EditCopy", "EditPasteAsNewImage"};
constexpr const char* kViewMenu[] = {
    "ViewFullScreen", "WindowFitToImage", "|", ">Zoom Level", "ViewZoomLevel10", "ViewZoomLevel25",
    "ViewZoomLevel50", "ViewZoomLevel100", "ViewZoomLevel200", "ViewZoomLevel400", "ViewZoomLevel800", "|",
    "ViewFitToWindow", "<", "ViewZoomIn", "ViewZoomOut", "|", "ViewDragCursor", "#StatusBar", "#Toolbars", "|",
    "ViewAdjustDisplay", "ViewMagnifier", "|", "ViewPreferences"};
constexpr const char* kCaptureMenu[] = {"SelectSource", "CaptureImage"};
constexpr const char* kProcessMenu[] = {"ProcessResize",    "ProcessRotate",    "ProcessShift",      "|",
                                        "ProcessUnsharpMask", "ProcessDDP",     "|",                 "ProcessStretch",
                                        "ProcessThreshold", "ProcessPixelMath", "ProcessExpressions", "|",
                                        "ProcessAnnotate",  "ProcessBorder"};
constexpr const char* kFilterMenu[] = {
    ">Edge-detection", "FilterPrewittHorizontal", "FilterPrewittVertical", "FilterSobelHorizontal",
    "FilterSobelVertical", "FilterLaplacian", "FilterLaplacian5x5", "<", ">Noise", "FilterDespeckle",
    "FilterMedian", "<", ">Sharpen", "FilterSharpen", "FilterHiPass", "FilterHiPass5x5", "<", ">Smooth",
    "FilterAverage", "FilterGaussian", "FilterGaussian5x5", "FilterLowPass1", "FilterLowPass2", "FilterLowPass3",
    "<", ">Rank", "FilterMin", "FilterMax", "<", "|", "#CustomFilter"};
constexpr const char* kMultiMenu[] = {"MultipleImageRepair",  "MultipleImageCalibrate", "MultipleImageAlign",
                                      "MultipleImageCombine", "|",                      "MultipleImageBlend"};
constexpr const char* kColorMenu[] = {">Separate Colors", "ColorSeparateCMY", "ColorSeparateHLS", "ColorSeparateHSV",
                                      "ColorSeparateRGB", "<", "ColorCombine", "|", "ColorCurves", "ColorHistogram",
                                      "ColorBrightness", "ColorHLS", "|", "ColorInvert"};
constexpr const char* kAnalyzeMenu[] = {"AnalyzePhotometry",    "AnalyzeMeasure",     "AnalyzeBlink",
                                        "|",                    "AnalyzeLineProfile", "AnalyzeRadialProfile",
                                        "AnalyzeContourPlot",   "AnalyzeSurfacePlot", "AnalyzeHistogram",
                                        "AnalyzeStatistics"};
constexpr const char* kToolsMenu[] = {"ToolsPixelScale", "ToolsCalendar", "|", "ToolsTrackingLogViewer",
                                      "ToolsHtmlViewer", "ToolsFileViewer"};
// The window list is rebuilt each time the menu opens.
constexpr const char* kWindowMenu[] = {"WindowFitToImage", "WindowDuplicate", "|", "WindowCascade",
                                       "WindowTileHorizontal", "WindowTileVertical", "WindowMinimizeAll",
                                       "WindowArrangeAll", "#WindowList", "|", "WindowCloseAll"};
constexpr const char* kHelpMenu[] = {"HelpContents", "|", "HelpSupport", "|", "HelpAbout"};

constexpr const char* kStandardBar[] = {"FileNew", "FileOpen", "FileSave", "FileProjects", "|", "FilePrint", "|",
                                        "EditCut", "EditCopy", "EditPasteAsNewImage", "|", "EditUndo", "EditRedo",
                                        "|", "#ZoomLevelButton", "ViewZoomIn", "ViewZoomOut", "ViewFullScreen",
                                        "ViewMagnifier"};
constexpr const char* kEditBar[] = {"EditCrop",      "EditFlip",      "EditMirror", "|",           "EditFITSHeader",
                                    "EditPixels",    "|",             "ProcessResize", "ProcessRotate", "ProcessShift"};

constexpr const char* kZoomPopup[] = {"ViewZoomLevel10",  "ViewZoomLevel25",  "ViewZoomLevel50", "ViewZoomLevel100",
                                      "ViewZoomLevel200", "ViewZoomLevel400", "ViewZoomLevel800", "|",
                                      "ViewFitToWindow"};
constexpr const char* kImagePopup[] = {
    ">Zoom Level", "ViewZoomLevel10", "ViewZoomLevel25", "ViewZoomLevel50", "ViewZoomLevel100", "ViewZoomLevel200",
    "ViewZoomLevel400", "ViewZoomLevel800", "|", "ViewFitToWindow", "<", "ViewFullScreen", "|", "WindowFitToImage",
    "WindowDuplicate", "|", "EditCrop", "EditFlip", "EditMirror", "|", "EditCut", "EditCopy", "|",
    "FileProperties", "#Help"};

const LayoutDef kMenuBar[] = {
    {"&File", "FileMenu", kFileMenu},          {"&Edit", "EditMenu", kEditMenu},
    {"&View", "ViewMenu", kViewMenu},          {"&Capture", "CaptureMenu", kCaptureMenu},
    {"&Process", "ProcessMenu", kProcessMenu}, {"Filter", "FilterMenu", kFilterMenu},
    {"&Multi-Image", "MultiImageMenu", kMultiMenu}, {"&Color", "ColorMenu", kColorMenu},
    {"&Analyze", "AnalyzeMenu", kAnalyzeMenu}, {"&Tools", "ToolsMenu", kToolsMenu},
    {"&Window", "WindowMenu", kWindowMenu},    {"&Help", "HelpMenu", kHelpMenu},
};

const LayoutDef kToolbars[] = {
    {"Standard", "Standard", kStandardBar},
    {"Edit", "Edit", kEditBar},
};

const LayoutDef kZoomPopupDef{"Zoom Level", "ZoomPopup", kZoomPopup};
const LayoutDef kImagePopupDef{"", "ImagePopup", kImagePopup};

} // namespace

std::span<const LayoutDef> MenuBarLayout() { return {kMenuBar, std::size(kMenuBar)}; }

std::span<const LayoutDef> ToolbarLayout() { return {kToolbars, std::size(kToolbars)}; }

const LayoutDef& ZoomPopupLayout() { return kZoomPopupDef; }

const LayoutDef& ImagePopupLayout() { return kImagePopupDef; }
