// The frame window: the multiple-document area of the image windows, the
// menus and toolbars built from the layout table, the status panels, the
// listener list through which image events reach the tool windows, and the
// idle enabling of the commands.
#pragma once

#include "ChildFrame.h"
#include "ImageEvent.h"
#include "ImageEventBus.h"
#include "Settings.h"
#include "TRect.h"
#include "ToolForm.h"

#include <QHash>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CCDRender;
class QAction;
class QIcon;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QToolBar;
class TImageViewerToolbar;
class TMDIChild;
class TStatusPanels;
struct LayoutDef;

class TMainForm : public TToolForm<QMainWindow>, public TChildFrame {
    Q_OBJECT
public:
    static constexpr int HelpContextId = 1006;
    static constexpr std::uint32_t OwnMask = 0x29F;

    TSettings Settings;
    QMdiArea* MdiArea = nullptr;
    QToolBar* StandardToolbar = nullptr;
    QToolBar* EditToolbar = nullptr;
    TImageViewerToolbar* ImageViewerToolbar = nullptr;
    std::unique_ptr<TStatusPanels> StatusPanels;
    QMenu* ZoomPopup = nullptr;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // An action of either list by name (never null for a listed name).
    QAction* Action(const QString& name) const override;
    // Connects an action's handler; actions without one stay disabled.
    void SetHandler(const QString& name, std::function<void()> handler);
    bool HasHandler(const QString& name) const { return handlers_.contains(name); }

    // The listener list.
    void RegisterToolForm(TToolFormBase* form, std::uint32_t mask) { events_.Register(form, mask); }
    void NotifyToolForms(ImageEvent_t event) { events_.Notify(event); }
    const std::vector<ToolFormEntry>& ToolForms() const { return events_.Entries(); }
    void ImageNotify(ImageEvent_t event) override;

    QString UniqueCaption(TMDIChild* child) const;
    // The image viewer toolbar shows the window's display settings.
    void ReloadImageViewerToolbar(TMDIChild* child);
    static QString RegionText(const TRect& selection);
    // Write the status panels.
    void UpdateStatusGray(int x, int y, float value, double zoom, const TRect& selection);
    void UpdateStatusColor(int x, int y, int red, int green, int blue, double zoom, const TRect& selection);

    // The idle pass: enables the actions by their tags and shows the image
    // viewer toolbar for a gray window. Runs from a zero-time timer that every
    // change of state schedules.
    void UpdateActions();
    void ScheduleUpdateActions() override;
    // State bits of the last idle pass.
    int ActionState() const { return lastState_; }

    TMDIChild* ActiveChild() const override;
    // The image windows in creation order.
    QList<TMDIChild*> Children() const;
    // The image windows in window order: the one on top first.
    QList<TMDIChild*> ChildrenInWindowOrder() const;
    // Adds a new image window to the frame, inside the visible workspace,
    // and shows it.
    void AddChild(TMDIChild* child) override;

    // Save As flow for one window; the changed flag is clear afterwards
    // exactly when the window's document was written.
    void SaveAs(TMDIChild* child) override;
    // The printer that Print Setup configures and printing uses (made on
    // first use: the system's default, else a PDF file).
    QPrinter* Printer() const;
    // Closes every image window, last first; false when one stayed open.
    bool CloseAllChildren();

    // Opens files as File > Open does after its dialog.
    void OpenFiles(const QStringList& files);

    void LoadSettings();
    void SaveSettings();

    // The image window's side of the frame.
    const TSettings& DisplaySettings() const override { return Settings; }
    TSettings& FrameSettings() override { return Settings; }
    QWidget* FrameWindow() override { return this; }
    const CCDRender* DisplayRenderer() const override;
    TImageEventBus& Events() override { return events_; }
    void UndoStateChanged(TMDIChild* child) override;

    // Built-in command handlers (the rows of the built-in table).
    void FileOpenExecute();
    void FileSaveExecute();
    void FileSaveAsExecute();
    void FileSaveCopyAsExecute();
    void FileExitExecute();
    void FilePropertiesExecute();
    void FilePrintSetupExecute();
    void ViewZoomInExecute();
    void ViewZoomOutExecute();
    void ViewDragCursorExecute();
    void ColorInvertExecute();
    void EditUndoExecute();
    void EditRedoExecute();
    void WindowCloseAllExecute();
    void WindowCascadeExecute();
    void WindowTileHorizontalExecute();
    void WindowTileVerticalExecute();
    void WindowMinimizeAllExecute();
    void WindowArrangeAllExecute();
    void WindowFitToImageExecute();
    void WindowDuplicateExecute();
    void HelpContentsExecute();
    void SelectSourceExecute();
    void CaptureImageExecute();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void createActions();
    void createMenus();
    void createToolbars();
    void fillLayout(QWidget* target, const LayoutDef& part);
    void connectHandlers();
    void rebuildRecentFiles();
    void rebuildWindowMenu();
    void setUndoCaptions(TMDIChild* child);
    void updateUndoActions(TMDIChild* child);
    void subWindowActivated(QMdiSubWindow* window);
    void placeChild(TMDIChild* child);
    void applyFirstSize();

    QHash<QString, QAction*> actions_;
    QStringList mainOrder_, filterOrder_;
    QHash<QString, int> tags_;
    QHash<QString, std::function<void()>> handlers_;
    QHash<QString, QMenu*> submenus_;
    TImageEventBus events_;
    QList<QAction*> recentActions_;
    QList<QAction*> windowListActions_;
    QMenu* fileMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QAction* recentAnchor_ = nullptr;
    QAction* windowListAnchor_ = nullptr;
    QAction* customFilterItem_ = nullptr;
    QAction* statusBarItem_ = nullptr;
    QMenu* toolbarsMenu_ = nullptr;
    bool updatePending_ = false;
    int lastState_ = 0;
    int nextPlacement_ = 0;
};

// The program's icon from its resources.
QIcon ProgramIcon();

extern TMainForm* MainForm;
extern CCDRender* Renderer;
