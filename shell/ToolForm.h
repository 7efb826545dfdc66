// The base of the main window, the child windows and nearly every dialog and
// tool window. TToolFormBase is what the listener list holds; TToolForm<Base>
// mixes it into the Qt class a form derives from:
//
//     class TStatisticsDlg : public TToolForm<QDialog> { Q_OBJECT ... };
//
// It adds the listener hook ImageNotify (empty here), a size grip in the
// bottom-right corner of sizeable forms, F1 opening the form's help topic,
// and keeping the form's placement under a settings section.
#pragma once

#include "ImageEvent.h"

#include <QHideEvent>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QString>
#include <QWidget>

#include <type_traits>

class QSizeGrip;

class TToolFormBase {
public:
    virtual ~TToolFormBase() = default;

    // Called by the main window's broadcast for every event whose code shares
    // a bit with this form's mask; a form that wants events overrides it and
    // tests the code itself.
    virtual void ImageNotify(ImageEvent_t event);

    // Opens the help page of the context, "<context>.html" of the help
    // pages, in the help viewer; a context without a page opens the index
    // ("index.html"). Nothing happens when no help pages are installed.
    static void ShowHelpTopic(int context);
    // Help > Contents: the index page.
    static void ShowHelpIndex();
    // The page a context opens (absolute path), empty without help pages.
    static QString HelpPage(int context);
    // The folder holding the pages: "help" beside the program (the build),
    // else "../share/vexi-image/help" from the program's folder (where
    // make install puts them); empty when neither exists. A folder set with
    // SetHelpFolder (tests) is used instead: its "help" folder.
    static QString HelpPagesFolder();
    static QString HelpFolder();
    static void SetHelpFolder(const QString& folder);
    // What opens a page (the program's HTML viewer, set when the commands
    // are installed); without one the desktop's handler for files opens it.
    static void SetHelpViewer(void (*viewer)(const QString& page));

    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int context) { helpContext_ = context; }
    void ShowFormHelp() const;

    bool IsSizeable() const { return sizeable_; }

    virtual QWidget* FormWidget() = 0;

    // Where a window form goes when it is first shown without a kept
    // placement and without a place set by its own code: the free place
    // (below) or the centre of the screen.
    enum class FirstPlace { Free, ScreenCentre };
    void SetFirstPlace(FirstPlace place) { firstPlace_ = place; }

    // The top left for a frame of the size on the screen: the spot that
    // covers least of never (the frame's menus and toolbars), then least of
    // images (the active image window, counted twice) and others (the other
    // open windows) together, and of equal spots the one nearest to near.
    static QPoint FreePlace(const QSize& frame, const QRect& screen, const QList<QRect>& never,
                            const QList<QRect>& images, const QList<QRect>& others, const QPoint& near);
    // The frame moved (and, when larger, shrunk) to lie within the screen.
    static QRect WithinScreen(const QRect& frame, const QRect& screen);

protected:
    // The grip sits in a square at the bottom-right corner, one scroll-bar
    // extent wide and high, and is shown only on sizeable forms. A main window
    // with a status bar uses the bar's grip; an MDI subwindow its frame.
    void PlaceSizeGrip();
    // A window that is not sizeable keeps the size it is first shown with.
    void FixSizeIfNotSizeable();
    void SavePlacementNow();
    void RestorePlacementNow();
    // Places a window form on its first showing (see FirstPlace).
    void PlaceFirstShowing();

    int helpContext_ = 0;
    bool sizeable_ = true;
    QSizeGrip* grip_ = nullptr;
    QString placementSection_;
    bool placed_ = false;
    FirstPlace firstPlace_ = FirstPlace::Free;
};

template <class QtBase> class TToolForm : public QtBase, public TToolFormBase {
    static_assert(std::is_base_of_v<QWidget, QtBase>, "a form is a widget");

public:
    explicit TToolForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags())
        : QtBase(parent, flags) {}

    ~TToolForm() override {
        // A form destroyed while shown still keeps where it was.
        if (!placementSection_.isEmpty() && this->isVisible()) SavePlacementNow();
        // The derived form is gone by now: its children, which the widget
        // destructor deletes next (an edit losing the focus says
        // editingFinished), must not reach its handlers any more.
        for (QObject* child : this->template findChildren<QObject*>())
            QObject::disconnect(child, nullptr, this, nullptr);
    }

    QWidget* FormWidget() override { return this; }

    // A form that is not sizeable shows no grip and, as a window, keeps the
    // size its layout (or its last resize) gave it.
    void SetSizeable(bool sizeable) {
        sizeable_ = sizeable;
        if (this->isVisible()) FixSizeIfNotSizeable();
        PlaceSizeGrip();
    }

    // Restores the placement stored in the section ("Windows\\\\Statistics")
    // and stores it again whenever the form is hidden or destroyed. Call it
    // once the form's toolbars and docks exist.
    void SetPlacementSection(const QString& section) {
        placementSection_ = section;
        RestorePlacementNow();
    }

protected:
    void showEvent(QShowEvent* event) override {
        // Before the window is mapped, so it appears where it belongs.
        PlaceFirstShowing();
        QtBase::showEvent(event);
        FixSizeIfNotSizeable();
        PlaceSizeGrip();
    }

    void resizeEvent(QResizeEvent* event) override {
        QtBase::resizeEvent(event);
        PlaceSizeGrip();
    }

    void hideEvent(QHideEvent* event) override {
        QtBase::hideEvent(event);
        if (!placementSection_.isEmpty()) SavePlacementNow();
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Handled here rather than by a shortcut, so the innermost form (an
        // image window inside the main window) answers F1 with its own topic.
        if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && helpContext_ != 0) {
            ShowFormHelp();
            event->accept();
            return;
        }
        QtBase::keyPressEvent(event);
    }
};
