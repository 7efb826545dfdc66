// The frame window: the multiple-document area of the image windows, the
// menus, toolbars and status bar, the listener list through which image
// events reach the tool windows, and the idle enabling of the commands.
#pragma once

#include "ImageEvent.h"
#include "Settings.h"
#include "TRect.h"
#include "ToolForm.h"

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CCDRender;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QToolBar;
class TMDIChild;

struct ToolFormEntry {
    TToolFormBase* Form = nullptr;
    std::uint32_t Mask = 0;
};

class TMainForm : public TToolForm<QMainWindow> {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1006;
    static constexpr std::uint32_t OwnMask = 0x29F;

    TSettings Settings;
    QMdiArea* MdiArea = nullptr;
    QToolBar* StandardToolbar = nullptr;
    QToolBar* EditToolbar = nullptr;
    QToolBar* ImageViewerToolbar = nullptr;
    QLabel* Panels[6] = {};
    QMenu* ZoomPopup = nullptr;

    // The image viewer toolbar's controls.
    QComboBox* Stretch = nullptr;
    QLineEdit* EndpointBlack = nullptr;
    QLineEdit* EndpointWhite = nullptr;
    QComboBox* TransferFunctionList = nullptr;
    QComboBox* ColorPaletteList = nullptr;
    QCheckBox* ImageDither = nullptr;
    QCheckBox* ImageInvert = nullptr;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // An action of either list by name (never null for a listed name).
    QAction* Action(const QString& name) const;
    // Connects an action's handler; actions without one stay disabled.
    void SetHandler(const QString& name, std::function<void()> handler);
    bool HasHandler(const QString& name) const { return handlers_.contains(name); }

    // Listener list.
    void RegisterToolForm(TToolFormBase* form, std::uint32_t mask);
    void NotifyToolForms(ImageEvent_t event);
    void ImageNotify(ImageEvent_t event) override;
    const std::vector<ToolFormEntry>& ToolForms() const { return toolForms_; }

    QString UniqueCaption(TMDIChild* child) const;
    void UpdateStatusGray(int x, int y, float value, double zoom, const TRect& selection);
    void UpdateStatusColor(int x, int y, int red, int green, int blue, double zoom, const TRect& selection);
    static QString RegionText(const TRect& selection);

    // The idle pass: enables the actions by their tags and shows the image
    // viewer toolbar for a gray window. Runs from a zero-time timer that every
    // change of state schedules.
    void UpdateActions();
    void ScheduleUpdateActions();
    // State bits of the last idle pass.
    int ActionState() const;

    TMDIChild* ActiveChild() const;
    // The image windows in creation order.
    QList<TMDIChild*> Children() const;
    // Adds a new image window to the frame and shows it.
    void AddChild(TMDIChild* child);

    // Save As flow for one window; the changed flag is clear afterwards
    // exactly when the window's document was written.
    void SaveAs(TMDIChild* child);
    // The printer that Print Setup configures and printing uses.
    QPrinter* Printer() const { return printer_.get(); }
    // Closes every image window, last first; false when one stayed open.
    bool CloseAllChildren();

    // Opens files as File > Open does after its dialog.
    void OpenFiles(const QStringList& files);

    // The image viewer toolbar (handlers named as the toolbar's events).
    void ReloadImageViewerToolbar(TMDIChild* child);
    void StretchItemClick();
    void ImageTransferFunctionItemClick();
    void ImageColorPaletteItemClick();
    void ImageInvertPaletteClick();
    void ImageDitheringClick();
    // The endpoint edits' accept-text handlers: *text may be replaced; the
    // result says whether the entry is accepted.
    bool EndpointBlackAcceptText(QString* text);
    bool EndpointWhiteAcceptText(QString* text);

    void LoadSettings();
    void SaveSettings();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void createActions();
    void createMenus();
    void createToolbars();
    void createImageViewerToolbar();
    void createStatusBar();
    void connectHandlers();
    void rebuildRecentFiles();
    void rebuildWindowMenu();
    void setUndoCaptions(TMDIChild* child);
    void subWindowActivated(QMdiSubWindow* window);
    void FileOpenExecute();
    void FileSaveExecute();
    void FileSaveAsExecute();
    void FileSaveCopyAsExecute();
    void FileExitExecute();
    void FilePropertiesExecute();
    void FilePrintSetupExecute();
    void ViewZoomInExecute();
    void ViewZoomOutExecute();
    void ColorInvertExecute();

    QHash<QString, QAction*> actions_;
    QStringList mainOrder_, filterOrder_;
    QHash<QString, int> tags_;
    QHash<QString, std::function<void()>> handlers_;
    std::vector<ToolFormEntry> toolForms_;
    QList<QAction*> recentActions_;
    QAction* recentSeparator_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* separateColorsMenu_ = nullptr;
    QMenu* zoomLevelMenu_ = nullptr;
    QAction* customFilterItem_ = nullptr;
    QAction* fileExitAction_ = nullptr;
    bool updatePending_ = false;
    int lastState_ = 0;
    std::unique_ptr<QPrinter> printer_;
};

extern TMainForm* MainForm;
extern CCDRender* Renderer;
