#include "FileDialogService.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QStringList Filters = {"FITS Files (*.fit *.fits *.fts)", "SBIG Files (*.st7 *.st8)", "All Files (*)"};

TEST(FileDialogServiceHook, RecordsRequestsAndAnswersFromTheQueue) {
    FileDialogService::TestHook hook;
    hook.queueFiles({"/data/m31.fit", "/data/m42.fit"});
    hook.queueFiles({"/out/m31.st7"}, 1);
    hook.queueCancel();
    hook.queueFiles({"/data/maps"});

    EXPECT_EQ(FileDialogService::openFiles(nullptr, "Open", "/data", Filters),
              QStringList({"/data/m31.fit", "/data/m42.fit"}));
    int filter = 0;
    EXPECT_EQ(FileDialogService::saveFile(nullptr, "Save As", "/out", "m31.fit", Filters, &filter),
              QString("/out/m31.st7"));
    EXPECT_EQ(filter, 1);
    filter = 2;
    EXPECT_TRUE(
        FileDialogService::openFile(nullptr, "Open Bad Pixel Map", "/maps", Filters, &filter).isEmpty());
    EXPECT_EQ(filter, 2) << "a cancelled dialog leaves the filter as it was";
    EXPECT_EQ(FileDialogService::folder(nullptr, "Folder", "/data"), QString("/data/maps"));
    // Nothing queued: cancelled.
    EXPECT_TRUE(FileDialogService::openFiles(nullptr, "Open", "/data", Filters).isEmpty());

    const auto& r = hook.requests();
    ASSERT_EQ(r.size(), 5u);
    const struct {
        FileDialogService::Kind kind;
        const char* caption;
        const char* directory;
        const char* fileName;
        int filterIndex;
    } expected[] = {
        {FileDialogService::Kind::OpenFiles, "Open", "/data", "", 0},
        {FileDialogService::Kind::SaveFile, "Save As", "/out", "m31.fit", 0},
        {FileDialogService::Kind::OpenFile, "Open Bad Pixel Map", "/maps", "", 2},
        {FileDialogService::Kind::Folder, "Folder", "/data", "", 0},
        {FileDialogService::Kind::OpenFiles, "Open", "/data", "", 0},
    };
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].kind, expected[i].kind) << i;
        EXPECT_EQ(r[i].caption, QString(expected[i].caption)) << i;
        EXPECT_EQ(r[i].directory, QString(expected[i].directory)) << i;
        EXPECT_EQ(r[i].fileName, QString(expected[i].fileName)) << i;
        EXPECT_EQ(r[i].filterIndex, expected[i].filterIndex) << i;
    }
    EXPECT_EQ(r[0].filters, Filters);
    EXPECT_TRUE(r[3].filters.isEmpty());
}

TEST(FileDialogServiceHook, AQueuedRejectionCarriesNoFiles) {
    FileDialogService::TestHook hook;
    FileDialogService::Result rejected;
    rejected.accepted = false;
    rejected.files = {"/should/not/leak"};
    hook.queueResult(rejected);
    const FileDialogService::Result got = FileDialogService::run(nullptr, {});
    EXPECT_FALSE(got.accepted);
    EXPECT_TRUE(got.files.isEmpty());
}

// Without a hook the real dialog appears; the chosen filter comes back as an
// index into the request's list.
TEST(FileDialogServiceReal, ReturnsTheChosenFileAndFilterIndex) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = QDir(dir.path()).filePath("m31.st7");
    QString shownCaption;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownCaption = dialog->windowTitle();
        dialog->selectNameFilter(Filters.at(1));
        dialog->selectFile(target);
        static_cast<QDialog*>(dialog)->accept();
    });
    FileDialogService::Request request;
    request.kind = FileDialogService::Kind::SaveFile;
    request.caption = "Save As";
    request.directory = dir.path();
    request.filters = Filters;
    // The widget dialog, so the timer can find it whatever the desktop offers.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    const FileDialogService::Result got = FileDialogService::run(nullptr, request);
    EXPECT_EQ(shownCaption, QString("Save As"));
    ASSERT_TRUE(got.accepted);
    ASSERT_EQ(got.files.size(), 1);
    EXPECT_EQ(got.file(), target);
    EXPECT_EQ(got.filterIndex, 1);
}

} // namespace
