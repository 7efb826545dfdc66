#include "ChildWin.h"
#include "MemoryRelease.h"

#include "ActionTable.h"
#include "BusyCursor.h"
#include "CCDFile.h"
#include "CCDHistory.h"
#include "CCDRender.h"
#include "ChildFrame.h"
#include "ImageEventBus.h"
#include "ImageScrollBox.h"
#include "MessageService.h"
#include "Settings.h"
#include "vexu.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

QAction* frameAction(const char* name) {
    TChildFrame* f = TChildFrame::Current();
    return f ? f->Action(QString::fromUtf8(name)) : nullptr;
}

} // namespace

// The type code is not stored here: CopyFrom brings it with the document.
TMDIChild::TMDIChild(QWidget* owner, char /*imageType*/, bool showView) : TToolForm<QMdiSubWindow>(owner) {
    init(showView);
    File = std::make_unique<CCDFile>();
    // The type code and mouse mode come with CopyFrom.
    ImageType = 0;
}

TMDIChild::TMDIChild(QWidget* owner, std::unique_ptr<CCDFile> document, const QImage* picture, char imageType,
                     bool refresh)
    : TToolForm<QMdiSubWindow>(owner) {
    init(true);
    File = std::move(document);
    if (!File) File = std::make_unique<CCDFile>();
    ImageType = imageType;
    QSize size;
    if (IsGray()) {
        const TSettings fallback;
        const TSettings& s = TChildFrame::Current() ? TChildFrame::Current()->DisplaySettings() : fallback;
        StretchState st;
        st.mode = s.DisplayStretch;
        st.lowValue = st.highValue = st.lowPercent = st.highPercent = 0.0f;
        if (File->data && File->data->image) File->data->SetStretchState(st);
        File->SetDisplay(s.DisplayTransferFunction, s.DisplayColorPalette, s.DisplayDithering ? 1 : 0, false);
        size = ImageSize();
    } else {
        QImage pic = picture ? *picture : QImage();
        if (!pic.isNull() && pic.format() != QImage::Format_BGR888) pic = pic.convertToFormat(QImage::Format_BGR888);
        Image->setPicture(pic);
        size = pic.size();
    }
    if (size.isValid()) resize(size);
    // The whole image is the region until the user selects, also for a
    // window reported before its first rendering.
    if (size.isValid()) Selection = TRect{0, 0, size.width(), size.height()};
    Image->setMouseMode(ImageScrollBox::mmSelect);
    SetModified(false);
    if (refresh) RefreshImage(true);
}

void TMDIChild::init(bool showView) {
    setAttribute(Qt::WA_DeleteOnClose);
    SetHelpContext(HelpContextId);
    setWindowTitle(QStringLiteral("Image"));
    // The program's icon rather than the toolkit's logo.
    setWindowIcon(QApplication::windowIcon());
    History = std::make_unique<CCDHistory>();
    Image = new ImageScrollBox(this);
    Image->setCursor(Qt::CrossCursor);
    Image->setFrameShape(QFrame::NoFrame);
    Image->setVisible(showView);
    setWidget(Image);
    resize(358, 292);

    connect(Image, &ImageScrollBox::imageMouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, double x, double y) { ImageImageMouseDown(b, x, y); });
    connect(Image, &ImageScrollBox::imageMouseMove, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, double x, double y) { ImageImageMouseMove(x, y); });
    connect(Image, &ImageScrollBox::imageMouseUp, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, double, double) { ImageImageMouseUp(); });
    connect(Image, &ImageScrollBox::selectionChanged, this, &TMDIChild::ImageRubberbandChange);

    // The view's popup menu, built from the main window's actions.
    Image->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!TChildFrame::Current()) return;
        QMenu menu(this);
        std::vector<QMenu*> stack{&menu};
        for (const char* entry : ImagePopupLayout().entries) {
            QMenu* m = stack.back();
            if (std::strcmp(entry, "|") == 0) {
                m->addSeparator();
            } else if (entry[0] == '>') {
                stack.push_back(m->addMenu(QString::fromUtf8(entry + 1)));
            } else if (entry[0] == '<') {
                stack.pop_back();
            } else if (entry[0] == '#') {
                QAction* help = m->addAction(QStringLiteral("Help..."));
                help->setShortcut(QKeySequence(Qt::Key_F1));
                connect(help, &QAction::triggered, this, [this] { ShowFormHelp(); });
            } else if (QAction* a = frameAction(entry)) {
                m->addAction(a);
            }
        }
        menu.exec(Image->mapToGlobal(pos));
    });
}

TMDIChild::~TMDIChild() { ScheduleMemoryRelease(); }

QImage& TMDIChild::Picture() { return Image->picture(); }

QSize TMDIChild::ImageSize() const {
    if (IsGray()) return File && File->data ? QSize(File->data->Width(), File->data->Height()) : QSize();
    return Image->picture().size();
}

void TMDIChild::SetModified(bool modified) {
    if (File && File->header) File->header->modified = modified;
}

bool TMDIChild::Modified() const { return File && File->header && File->header->modified; }

void TMDIChild::CopyFrom(TMDIChild* source) {
    File->Assign(*source->File);
    FileName = source->FileName;
    LastClickX = source->LastClickX;
    LastClickY = source->LastClickY;
    ImageType = source->ImageType;
    Selection = source->Selection;
    Image->setPicture(source->Image->picture().copy());
    Image->setMouseMode(ImageScrollBox::mmSelect);
    SetModified(false);
}

void TMDIChild::updateUndoActions() {
    if (TChildFrame* f = TChildFrame::Current()) f->UndoStateChanged(this);
}

void TMDIChild::SaveUndoState(const QString& caption) {
    if (IsGray())
        History->SaveState(File.get(), caption);
    else
        History->SaveColorState(Image->picture(), caption);
    updateUndoActions();
}

void TMDIChild::Undo() {
    if (!History->canUndo) return;
    if (IsGray())
        History->Undo(File.get());
    else
        History->UndoColor(Image->picture());
    updateUndoActions();
    RefreshImage(true);
    Notify(ieImageChanged, 0, 0);
}

void TMDIChild::Redo() {
    if (!History->canRedo) return;
    if (IsGray())
        History->Redo(File.get());
    else
        History->RedoColor(Image->picture());
    updateUndoActions();
    RefreshImage(true);
    Notify(ieImageChanged, 0, 0);
}

void TMDIChild::RefreshImage(bool visible) {
    Image->setVisible(visible);
    if (IsGray()) {
        // The rendering goes into the window's own picture: a stretch or
        // palette change rewrites it in place instead of faulting in a new
        // bitmap each time.
        const TChildFrame* f = TChildFrame::Current();
        if (const CCDRender* renderer = f ? f->DisplayRenderer() : nullptr)
            renderer->Render(File.get(), 0, 0, &Image->picture());
        Selection = TRect{0, 0, File->data->Width(), File->data->Height()};
    } else {
        Selection = TRect{0, 0, Image->picture().width(), Image->picture().height()};
    }
    // The same picture again: the view drops its selection band and lays
    // itself out for the (possibly new) size.
    Image->setPicture(Image->picture());
    if (visible) {
        Image->Redraw();
        FitToImage();
    }
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Notify(ieRefreshed, 0, 0);
}

void TMDIChild::Notify(std::uint16_t code, int x, int y) {
    ImageEvent_t event;
    event.Code = code;
    event.Child = this;
    event.X = x;
    event.Y = y;
    if (TChildFrame* f = TChildFrame::Current()) f->Events().Notify(event);
}

void TMDIChild::FitToImage() {
    // A maximised window fills the workspace whatever the image's size; the
    // view paints its background around a smaller image.
    if (isMaximized() || isMinimized()) return;
    const QSize image = ImageSize();
    const double f = 0.01 * Image->Zoom();
    QSize client(static_cast<int>(image.width() * f), static_cast<int>(image.height() * f));
    client = client.expandedTo(QSize(1, 1));
    // The title bar and borders are the subwindow's contents margins; the
    // view's own size is stale until the window has been laid out.
    const QMargins m = contentsMargins();
    const QSize frame(m.left() + m.right(), m.top() + m.bottom());
    // A window never grows past the frame's visible area; the view scrolls
    // the rest. It grows into the room left right of and below its place,
    // unless that is under half the area: then it moves back to stay inside.
    QMdiArea* area = mdiArea();
    if (!area || !area->isVisible()) {
        resize(client + frame);
        return;
    }
    const QSize full = area->viewport()->size();
    QSize room = full - QSize(std::max(0, x()), std::max(0, y()));
    const bool roomy = 2 * room.width() >= full.width() && 2 * room.height() >= full.height();
    if (!roomy) room = full;
    const QSize whole = (client + frame).boundedTo(room);
    resize(whole);
    if (!roomy) move(std::min(x(), full.width() - whole.width()), std::min(y(), full.height() - whole.height()));
}

void TMDIChild::WidenForCaption() {
    if (isMaximized() || isMinimized()) return;
    QStyleOptionTitleBar option;
    option.initFrom(this);
    option.text = windowTitle();
    option.titleBarFlags = windowFlags();
    option.titleBarState = Qt::WindowActive;
    option.subControls = QStyle::SC_All;
    option.rect = QRect(0, 0, width(), style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, this));
    const QRect label = style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, this);
    // Styles draw the active caption bold; measured so, it fits either way.
    QFont bold = font();
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance(option.text) + 8;
    if (needed <= label.width()) return;
    int wide = width() + needed - label.width();
    if (QMdiArea* area = mdiArea(); area && area->isVisible())
        wide = std::min(wide, std::max(width(), area->viewport()->width() - x()));
    resize(wide, height());
}

void TMDIChild::SetZoom(float percent) {
    BusyCursor busy;
    if (percent == 0.0f)
        Image->setZoomMode(ImageScrollBox::zmFullPage);
    else
        Image->setZoom(percent);
}

void TMDIChild::ToggleDragCursor() {
    QAction* drag = frameAction("ViewDragCursor");
    // The action's own check state flips when it is triggered from a menu;
    // the mode follows whatever state it is in now.
    Image->setMouseMode(drag && drag->isChecked() ? ImageScrollBox::mmDrag : ImageScrollBox::mmSelect);
}

void TMDIChild::ViewToImage(double x, double y, int* column, int* row) const {
    // The view reports positions already divided by the zoom factor; the
    // rounding to whole pixels is ours.
    *column = _RoundToInt(x);
    *row = _RoundToInt(y);
}

void TMDIChild::FormActivate() {
    QAction* drag = frameAction("ViewDragCursor");
    Image->setMouseMode(drag && drag->isChecked() ? ImageScrollBox::mmDrag : ImageScrollBox::mmSelect);
    Notify(ieActivated, 0, 0);
}

void TMDIChild::ImageImageMouseDown(Qt::MouseButton button, double x, double y) {
    if (Image->mouseMode() == ImageScrollBox::mmDrag) return;
    int cx = 0, cy = 0;
    ViewToImage(x, y, &cx, &cy);
    if (button != Qt::LeftButton) return;
    if (!Image->hasSelection()) {
        Image->clearSelection();
        const QSize s = ImageSize();
        Selection = TRect{0, 0, s.width(), s.height()};
    }
    LastClickX = cx;
    LastClickY = cy;
    Notify(ieLeftButtonDown, cx, cy);
}

void TMDIChild::ImageImageMouseMove(double x, double y) {
    int cx = 0, cy = 0;
    ViewToImage(x, y, &cx, &cy);
    const QSize s = ImageSize();
    if (cx >= s.width()) cx = s.width() - 1;
    if (cy >= s.height()) cy = s.height() - 1;
    Notify(ieMouseMove, cx, cy);
}

void TMDIChild::ImageImageMouseUp() { Notify(ieButtonUp, 0, 0); }

void TMDIChild::ImageRubberbandChange(const QRect& band) {
    if (!Image->hasSelection()) return;
    TRect r{band.left(), band.top(), band.left() + band.width(), band.top() + band.height()};
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    if (r.right == r.left && r.bottom == r.top) {
        r.right = r.left + 1;
        r.bottom = r.top + 1;
    }
    Selection = r;
}

MessageService::Answer TMDIChild::AskSaveChanges(Series series) {
    const auto buttons = series == Series::Alone ? MessageService::Buttons::YesNoCancel
                                                 : MessageService::Buttons::YesNoToAllCancel;
    return MessageService::question(this, QStringLiteral("Save changes to ") + windowTitle(),
                                    QStringLiteral("Save Changes"), buttons, MessageService::Icon::Warning);
}

bool TMDIChild::FormCloseQuery() {
    if (!File) return true;
    if (!Modified()) return true;
    switch (AskSaveChanges(Series::Alone)) {
    case MessageService::Answer::Yes:
        if (TChildFrame* f = TChildFrame::Current()) f->SaveAs(this);
        return !Modified();
    case MessageService::Answer::No:
        SetModified(false);
        return true;
    default:
        return false;
    }
}

void TMDIChild::FormClose() {
    Notify(ieClosing, 0, 0);
    History.reset();
    File.reset();
    closed_ = true;
}

void TMDIChild::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    QMdiSubWindow::closeEvent(event);
    if (TChildFrame* f = TChildFrame::Current()) f->ScheduleUpdateActions();
}
