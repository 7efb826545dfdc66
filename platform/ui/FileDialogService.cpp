#include "FileDialogService.h"

#include "ModalService.h"

#include <QFileDialog>

namespace {

FileDialogService::TestHook* activeHook = nullptr;

} // namespace

FileDialogService::TestHook::TestHook() : previous_(activeHook) {
    activeHook = this;
}

FileDialogService::TestHook::~TestHook() {
    activeHook = previous_;
}

void FileDialogService::TestHook::queueFiles(const QStringList& files, int filterIndex) {
    Result r;
    r.accepted = true;
    r.files = files;
    r.filterIndex = filterIndex;
    results_.push_back(r);
}

FileDialogService::Result FileDialogService::TestHook::answer(const Request& request) {
    requests_.push_back(request);
    if (results_.empty()) return Result{};
    Result r = results_.front();
    results_.pop_front();
    if (!r.accepted) r.files.clear();
    return r;
}

FileDialogService::Result FileDialogService::run(QWidget* parent, const Request& request) {
    if (activeHook) return activeHook->answer(request);

    QFileDialog dialog(parent, request.caption, request.directory);
    switch (request.kind) {
    case Kind::OpenFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case Kind::OpenFiles:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case Kind::SaveFile:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    case Kind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    if (request.kind != Kind::Folder && !request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
        if (request.filterIndex >= 0 && request.filterIndex < request.filters.size())
            dialog.selectNameFilter(request.filters.at(request.filterIndex));
    }
    if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);

    Result result;
    ModalService::KeepAbove(&dialog);
    if (dialog.exec() != QDialog::Accepted) return result;
    result.files = dialog.selectedFiles();
    result.accepted = !result.files.isEmpty();
    result.filterIndex = static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter()));
    return result;
}

QString FileDialogService::openFile(QWidget* parent, const QString& caption, const QString& directory,
                                    const QStringList& filters, int* filterIndex) {
    Request r{Kind::OpenFile, caption, directory, QString(), filters, filterIndex ? *filterIndex : 0,
              QString()};
    const Result res = run(parent, r);
    if (res.accepted && filterIndex) *filterIndex = res.filterIndex;
    return res.accepted ? res.file() : QString();
}

QStringList FileDialogService::openFiles(QWidget* parent, const QString& caption, const QString& directory,
                                         const QStringList& filters, int* filterIndex) {
    Request r{Kind::OpenFiles, caption, directory, QString(), filters, filterIndex ? *filterIndex : 0,
              QString()};
    const Result res = run(parent, r);
    if (res.accepted && filterIndex) *filterIndex = res.filterIndex;
    return res.accepted ? res.files : QStringList();
}

QString FileDialogService::saveFile(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& fileName, const QStringList& filters, int* filterIndex) {
    Request r{Kind::SaveFile, caption, directory, fileName, filters, filterIndex ? *filterIndex : 0,
              QString()};
    const Result res = run(parent, r);
    if (res.accepted && filterIndex) *filterIndex = res.filterIndex;
    return res.accepted ? res.file() : QString();
}

QString FileDialogService::folder(QWidget* parent, const QString& caption, const QString& directory) {
    Request r{Kind::Folder, caption, directory, QString(), QStringList(), 0, QString()};
    const Result res = run(parent, r);
    return res.accepted ? res.file() : QString();
}
