// What an image window needs of the frame it lives in, and nothing more: the
// frame's actions (its popup menu, the drag mode), the display defaults for
// new gray windows, the listener list, Save As for the close question, and
// the notices that the frame's state (enabling, Undo and Redo) may have
// changed. The main window implements it; an image window never includes
// the main window's header. The command frame and the open, paste and save
// services reach the frame through it as well: the active window, a new
// window to add, the settings, and the window their boxes are owned by.
#pragma once

#include "ImageEvent.h"

class CCDRender;
class QAction;
class QString;
class QWidget;
class TMDIChild;
class TImageEventBus;
struct TSettings;

class TChildFrame {
public:
    // The frame of every image window (the main window); null without one.
    static TChildFrame* Current() { return current_; }

    virtual QAction* Action(const QString& name) const = 0;
    virtual const TSettings& DisplaySettings() const = 0;
    // The renderer gray windows are drawn with; null before there is one.
    virtual const CCDRender* DisplayRenderer() const = 0;
    virtual TImageEventBus& Events() = 0;
    virtual void SaveAs(TMDIChild* child) = 0;
    // The window's undo store changed; the frame updates Undo and Redo when
    // it is the active window.
    virtual void UndoStateChanged(TMDIChild* child) = 0;
    virtual void ScheduleUpdateActions() = 0;

    // The image window the user acts in; null when there is none.
    virtual TMDIChild* ActiveChild() const = 0;
    // Adds a new image window to the frame and shows it.
    virtual void AddChild(TMDIChild* child) = 0;
    // The preferences the frame keeps (display defaults, save options).
    virtual TSettings& FrameSettings() = 0;
    // The frame as a window: parent of image windows, owner of boxes.
    virtual QWidget* FrameWindow() = 0;
    // The current frame's window; null without a frame.
    static QWidget* CurrentWindow() { return current_ ? current_->FrameWindow() : nullptr; }

protected:
    TChildFrame() = default;
    ~TChildFrame();
    static void setCurrent(TChildFrame* frame) { current_ = frame; }

private:
    static inline TChildFrame* current_ = nullptr;
};

inline TChildFrame::~TChildFrame() {
    if (current_ == this) current_ = nullptr;
}
