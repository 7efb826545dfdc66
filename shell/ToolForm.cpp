#include "ToolForm.h"

#include "SettingsStore.h"

#include <QCoreApplication>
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

namespace {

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
    if (!placement.geometry.isEmpty()) form->restoreGeometry(placement.geometry);
    if (auto* main = qobject_cast<QMainWindow*>(form); main && !placement.state.isEmpty())
        main->restoreState(placement.state);
}
