#include "ToolForm.h"

#include "SettingsStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>

#include <algorithm>

namespace {

// What the window manager adds around a shown window.
QMargins frameMargins(const QWidget* window) {
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QString& helpFolderOverride() {
    static QString folder;
    return folder;
}

void (*&helpViewer())(const QString&) {
    static void (*viewer)(const QString&) = nullptr;
    return viewer;
}

void openHelpPage(const QString& page) {
    if (page.isEmpty()) return;
    if (void (*viewer)(const QString&) = helpViewer())
        viewer(page);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

} // namespace

void TToolFormBase::ImageNotify(ImageEvent_t) {}

QString TToolFormBase::HelpFolder() {
    const QString& folder = helpFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void TToolFormBase::SetHelpFolder(const QString& folder) {
    helpFolderOverride() = folder;
}

QString TToolFormBase::HelpPagesFolder() {
    QStringList candidates;
    if (!helpFolderOverride().isEmpty()) {
        candidates << helpFolderOverride() + QStringLiteral("/help");
    } else {
        // Always absolute, so a file dialog that moved the current folder
        // does not matter.
        const QString program = QCoreApplication::applicationDirPath();
        candidates << program + QStringLiteral("/help")
                   << QDir::cleanPath(program + QStringLiteral("/../share/vexi-image/help"));
    }
    for (const QString& folder : candidates)
        if (QFileInfo(folder).isDir()) return folder;
    return {};
}

QString TToolFormBase::HelpPage(int context) {
    const QString folder = HelpPagesFolder();
    if (folder.isEmpty()) return {};
    const QString page = folder + u'/' + QString::number(context) + QStringLiteral(".html");
    if (QFileInfo(page).isFile()) return page;
    const QString index = folder + QStringLiteral("/index.html");
    return QFileInfo(index).isFile() ? index : QString();
}

void TToolFormBase::SetHelpViewer(void (*viewer)(const QString&)) { helpViewer() = viewer; }

// Missing pages are not reported: there is nothing the user could do.
void TToolFormBase::ShowHelpTopic(int context) { openHelpPage(HelpPage(context)); }

void TToolFormBase::ShowHelpIndex() {
    const QString folder = HelpPagesFolder();
    if (folder.isEmpty()) return;
    const QString index = folder + QStringLiteral("/index.html");
    if (QFileInfo(index).isFile()) openHelpPage(index);
}

void TToolFormBase::ShowFormHelp() const {
    ShowHelpTopic(helpContext_);
}

void TToolFormBase::FixSizeIfNotSizeable() {
    QWidget* form = FormWidget();
    if (!form->isWindow()) return;
    if (sizeable_) {
        if (form->layout() && form->layout()->sizeConstraint() == QLayout::SetFixedSize)
            form->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        form->setMinimumSize(0, 0);
        form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else if (form->layout()) {
        form->layout()->setSizeConstraint(QLayout::SetFixedSize);
    } else {
        form->setFixedSize(form->size());
    }
}

void TToolFormBase::PlaceSizeGrip() {
    QWidget* form = FormWidget();
    // A main window with a status bar already has a grip there; use that one.
    if (auto* main = qobject_cast<QMainWindow*>(form)) {
        if (auto* bar = main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            bar->setSizeGripEnabled(sizeable_);
            if (grip_) grip_->hide();
            return;
        }
    }
    // An image window's frame in the workspace sizes it from every edge and
    // corner already.
    if (!sizeable_ || qobject_cast<QMdiSubWindow*>(form)) {
        if (grip_) grip_->hide();
        return;
    }
    if (!grip_) {
        grip_ = new QSizeGrip(form);
        grip_->setObjectName(QStringLiteral("ToolFormSizeGrip"));
    }
    const int extent = form->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, form);
    const QRect client = form->rect();
    grip_->setGeometry(client.right() + 1 - extent, client.bottom() + 1 - extent, extent, extent);
    grip_->raise();
    grip_->show();
}

void TToolFormBase::SavePlacementNow() {
    QWidget* form = FormWidget();
    SettingsStore::WindowPlacement placement;
    placement.geometry = form->saveGeometry();
    if (auto* main = qobject_cast<QMainWindow*>(form)) placement.state = main->saveState();
    SettingsStore store;
    store.writeWindowPlacement(placementSection_, placement);
}

void TToolFormBase::RestorePlacementNow() {
    QWidget* form = FormWidget();
    const SettingsStore store;
    const SettingsStore::WindowPlacement placement = store.readWindowPlacement(placementSection_);
    if (!placement.geometry.isEmpty() && form->restoreGeometry(placement.geometry)) {
        placed_ = true;
        // A place kept from another screen layout comes back onto this one.
        if (form->isWindow()) {
            const QMargins m = frameMargins(form);
            const QRect frame = form->geometry().marginsAdded(m);
            QScreen* screen = QGuiApplication::screenAt(frame.center());
            if (!screen) screen = QGuiApplication::primaryScreen();
            if (screen) {
                const QRect inside = WithinScreen(frame, screen->availableGeometry());
                if (inside != frame) form->setGeometry(inside.marginsRemoved(m));
            }
        }
    }
    if (auto* main = qobject_cast<QMainWindow*>(form); main && !placement.state.isEmpty())
        main->restoreState(placement.state);
}

QRect TToolFormBase::WithinScreen(const QRect& frame, const QRect& screen) {
    const QSize size = frame.size().boundedTo(screen.size());
    const int x = std::clamp(frame.x(), screen.left(), screen.right() + 1 - size.width());
    const int y = std::clamp(frame.y(), screen.top(), screen.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

QPoint TToolFormBase::FreePlace(const QSize& frame, const QRect& screen, const QList<QRect>& never,
                                const QList<QRect>& images, const QList<QRect>& others, const QPoint& near) {
    // Candidate edges: the screen's and those beside every rectangle.
    QList<int> xs{screen.left(), screen.right() + 1 - frame.width()};
    QList<int> ys{screen.top(), screen.bottom() + 1 - frame.height()};
    for (const QList<QRect>* list : {&never, &images, &others})
        for (const QRect& r : *list) {
            xs << r.right() + 1 << r.left() - frame.width() << r.left();
            ys << r.bottom() + 1 << r.top() - frame.height() << r.top();
        }
    auto covered = [](const QRect& spot, const QList<QRect>& list) {
        qint64 area = 0;
        for (const QRect& r : list) {
            const QRect common = spot.intersected(r);
            if (!common.isEmpty()) area += qint64(common.width()) * common.height();
        }
        return area;
    };
    QPoint best = WithinScreen(QRect(near, frame), screen).topLeft();
    qint64 bestNever = -1, bestOther = 0, bestDistance = 0;
    for (int x : xs)
        for (int y : ys) {
            const QRect spot = WithinScreen(QRect(QPoint(x, y), frame), screen);
            const qint64 menus = covered(spot, never);
            const qint64 other = 2 * covered(spot, images) + covered(spot, others);
            const QPoint d = spot.topLeft() - near;
            const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
            const bool better = bestNever < 0 || menus < bestNever ||
                                (menus == bestNever && (other < bestOther ||
                                                        (other == bestOther && distance < bestDistance)));
            if (better) {
                best = spot.topLeft();
                bestNever = menus;
                bestOther = other;
                bestDistance = distance;
            }
        }
    return best;
}

void TToolFormBase::PlaceFirstShowing() {
    QWidget* form = FormWidget();
    if (placed_ || !form->isWindow()) return;
    placed_ = true;
    // The frame, image windows and dialogs have placements of their own; a
    // form whose code set its place keeps it.
    if (qobject_cast<QMainWindow*>(form) || qobject_cast<QDialog*>(form) || form->testAttribute(Qt::WA_Moved))
        return;
    QMainWindow* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible() && m != form) {
            main = m;
            break;
        }
    QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // Not mapped yet, the form has no frame: the frame window's margins
    // stand in for its own.
    const QMargins m = main ? frameMargins(main) : QMargins();
    const QSize frame = form->size().grownBy(m);
    // Before the first mapping the window system places the window's
    // inside where it is moved to and its frame around it.
    auto placeFrame = [form, m](const QPoint& frameTopLeft) {
        form->move(frameTopLeft + QPoint(m.left(), m.top()));
    };
    if (firstPlace_ == FirstPlace::ScreenCentre) {
        placeFrame(room.center() - QPoint(frame.width() / 2, frame.height() / 2));
        return;
    }
    QList<QRect> menus, images, others;
    QPoint near(room.right() + 1 - frame.width(), room.top());
    if (main) {
        const QRect whole = main->frameGeometry();
        const QWidget* work = main->centralWidget();
        const int workTop = work ? work->mapToGlobal(QPoint(0, 0)).y() : whole.top();
        menus << QRect(whole.left(), whole.top(), whole.width(), workTop - whole.top());
        if (work) near = work->mapToGlobal(QPoint(work->width() - frame.width(), 0));
        if (auto* area = main->findChild<QMdiArea*>()) {
            if (QMdiSubWindow* active = area->activeSubWindow(); active && active->isVisible()) {
                const QRect image(active->mapToGlobal(QPoint(0, 0)), active->size());
                const QRect shown(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
                images << image.intersected(shown);
                near = image.topRight() + QPoint(1, 0);
            }
        }
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != form && w != main && w->isVisible() && !w->isMinimized()) others << w->frameGeometry();
    placeFrame(FreePlace(frame, room, menus, images, others, near));
}
