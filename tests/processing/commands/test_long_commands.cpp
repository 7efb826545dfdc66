// Long commands: the engine runs off the GUI thread behind a progress
// dialog; Cancel leaves the window exactly as it was; the undo snapshot is
// taken first and says so when it cannot be.
#include "CommandFixture.h"

#include "CCDHistory.h"
#include "Combine.h"
#include "CommandFrame.h"
#include "ModalService.h"
#include "PreviewPane.h"
#include "UnsharpMaskDlg.h"
#include "RGBImage.h"
#include "VexiImage.h"
#include "progress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QProgressDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Plays a user who presses Cancel on the progress dialog as soon as it
// shows. The engine waits after each row block until the press has arrived,
// so it can never finish first: an unchanged window proves the cancel.
struct CancelOnShow {
    ProgressTestHook hook;
    CancelOnShow() {
        hook.started = [this](vexm5::Progress& p) {
            p.afterBlock = [this, &p] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!p.cancelled() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
        };
        hook.shown = [](QProgressDialog* dlg) {
            QTimer::singleShot(0, dlg, [dlg] {
                for (QPushButton* b : dlg->findChildren<QPushButton*>())
                    if (b->text() == "Cancel") b->click();
            });
        };
    }
};

// The whole state a Cancel must leave alone.
struct WindowState {
    std::vector<float> pixels;
    std::vector<std::string> cards;
    bool modified = false, canUndo = false, canRedo = false;
    QString undoCaption;

    static WindowState Of(const TMDIChild* c) {
        WindowState s;
        const CCDData& d = *c->File->data;
        s.pixels.assign(d.Pixels(), d.Pixels() + d.count);
        for (const auto& card : c->File->header->cards)
            s.cards.push_back(card->keyword + "=" + card->value + "/" + card->comment);
        s.modified = c->Modified();
        s.canUndo = c->History->canUndo;
        s.canRedo = c->History->canRedo;
        s.undoCaption = c->History->undoCaption;
        return s;
    }
    void expectSame(const WindowState& o, const char* what) const {
        ASSERT_EQ(pixels.size(), o.pixels.size()) << what;
        EXPECT_EQ(std::memcmp(pixels.data(), o.pixels.data(), pixels.size() * sizeof(float)), 0)
            << what << ": the pixels are not bit-identical";
        EXPECT_EQ(cards, o.cards) << what;
        EXPECT_EQ(modified, o.modified) << what;
        EXPECT_EQ(canUndo, o.canUndo) << what;
        EXPECT_EQ(canRedo, o.canRedo) << what;
        EXPECT_EQ(undoCaption, o.undoCaption) << what;
    }
};

class LongCommand : public CommandTest {
protected:
    // Process > Unsharp Mask through its dialog, as the user runs it.
    void unsharpMask(double radius) {
        ModalService::TestHook dialogs;
        dialogs.queue([&](QDialog* d) {
            auto* dlg = static_cast<TUnsharpMaskDlg*>(d);
            dlg->UnsharpMaskRadius->setValue(radius);
            dlg->UnsharpMaskScalingFactor->setValue(1.5);
            dlg->UnsharpMaskThreshold->setValue(0.0);
            dlg->OkBtn->click();
            return 1;
        });
        form->Action("ProcessUnsharpMask")->trigger();
        ASSERT_EQ(dialogs.shownCount(), 1);
    }
    TMDIChild* starField(int w, int h, const std::string& name) {
        return openGray(name, w, h, [](int x, int y) { return float((x * 37 + y * 91) % 1013) + 0.125f * x; });
    }
};

} // namespace

TEST_F(LongCommand, ACancelledUnsharpMaskLeavesTheImageBitIdentical) {
    TMDIChild* c = starField(600, 500, "m31.fit");
    // An earlier step, so the undo and redo steps must survive the cancel too.
    ASSERT_TRUE(RunImageCommand({UndoCaption::PixelMath, false, [](CCDFile& d) { GrayEngine->AddScalar(&d, 1.0f); },
                                 nullptr},
                                c));
    const WindowState before = WindowState::Of(c);
    MessageService::TestHook boxes;
    CancelOnShow user;
    unsharpMask(100.0);
    EXPECT_EQ(user.hook.dialogsShown, 1);
    WindowState::Of(c).expectSame(before, "after Cancel");
    EXPECT_TRUE(boxes.shown().empty()) << "a cancel is no error: " << boxes.shown()[0].text.toStdString();
    EXPECT_EQ(undoText(), "Undo Pixel Math");
}

TEST_F(LongCommand, ACancelledCombineOfSixtyFramesLeavesTheMasterBitIdentical) {
    TMDIChild* master = starField(96, 80, "a00.fit");
    for (int i = 1; i < 60; ++i)
        openGray("a" + std::to_string(100 + i).substr(1) + ".fit", 96, 80,
                 [i](int x, int y) { return float((x * 13 + y * 7 + i) % 255); });
    QApplication::processEvents();
    const WindowState before = WindowState::Of(master);
    const int windows = static_cast<int>(form->Children().size());
    for (bool newImage : {false, true}) {
        TCombineDlg dlg(form);
        dlg.FormShow();
        ASSERT_EQ(dlg.MasterImage->currentText(), master->windowTitle());
        for (int i = 1; i < 60; ++i) dlg.Preview->SetSelected(i, true);
        dlg.Operation->setCurrentIndex(5); // median
        dlg.CreateNewImage->setChecked(newImage);
        MessageService::TestHook boxes;
        CancelOnShow user;
        dlg.ApplyBtn->click();
        EXPECT_EQ(user.hook.dialogsShown, 1) << newImage;
        WindowState::Of(master).expectSame(before, newImage ? "new image cancelled" : "into the master cancelled");
        EXPECT_EQ(static_cast<int>(form->Children().size()), windows) << "no window left behind";
        EXPECT_TRUE(boxes.shown().empty()) << newImage;
    }
}

// The dialog shows what is being done and how far, and the result is the one
// the engine gives without any progress around it.
TEST_F(LongCommand, ALongCommandReportsItsProgressAndKeepsItsResult) {
    TMDIChild* c = starField(300, 260, "m42.fit");
    CCDFile plain;
    plain.Assign(*c->File);
    GrayEngine->ApplyUnsharpMask(&plain, 20.0f, 1.5f, 0.0f);

    ProgressTestHook hook;
    std::atomic<bool> shown{false};
    hook.shown = [&](QProgressDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle().toStdString().rfind("Unsharp Mask", 0), 0u);
        EXPECT_TRUE(dlg->isModal());
        shown = true;
    };
    // The engine waits for the dialog, so it shows however fast the machine.
    hook.started = [&](vexm5::Progress& p) {
        p.afterBlock = [&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!shown && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    };
    unsharpMask(20.0);
    EXPECT_EQ(hook.dialogsShown, 1);
    ASSERT_FALSE(hook.labels.empty());
    EXPECT_EQ(hook.labels.front(), "Unsharp Mask - " + c->windowTitle());
    EXPECT_DOUBLE_EQ(hook.highestFraction, 1.0);
    ASSERT_EQ(plain.data->count, c->File->data->count);
    EXPECT_EQ(std::memcmp(plain.data->Pixels(), c->File->data->Pixels(), sizeof(float) * plain.data->count), 0)
        << "the result differs from the engine's own";
    EXPECT_EQ(undoText(), "Undo Unsharp Mask");
}

// A short command shows no dialog at all.
TEST_F(LongCommand, AShortCommandShowsNoDialog) {
    TMDIChild* c = grayWindow();
    ProgressTestHook hook;
    hook.showAfterMs = 60000;
    ASSERT_TRUE(RunImageCommand({UndoCaption::PixelMath, false, [](CCDFile& d) { GrayEngine->AddScalar(&d, 1.0f); },
                                 nullptr},
                                c));
    EXPECT_EQ(hook.dialogsShown, 0);
}

// The history folder cannot hold the snapshot: the command runs, says that
// Undo is not available and why, and leaves no Undo that would do nothing.
TEST_F(LongCommand, AnUnwritableSnapshotSaysSoAndLeavesNoUndo) {
    TMDIChild* c = grayWindow();
    const QString folder = CCDHistory::HistoryFolder();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder.chopped(1));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    MessageService::TestHook boxes;
    const bool changed = RunImageCommand(
        {UndoCaption::PixelMath, false, [](CCDFile& d) { GrayEngine->AddScalar(&d, 5.0f); }, nullptr}, c);
    QFile::remove(folder.chopped(1));
    QDir().mkpath(folder); // as the test found it
    EXPECT_TRUE(changed);
    EXPECT_EQ(c->File->data->GetPixel(3, 2), 3.5f + 5.0f);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.startsWith("Undo is not available: ")) << boxes.shown()[0].text.toStdString();
    EXPECT_GT(boxes.shown()[0].text.size(), QString("Undo is not available: ").size()) << "the reason is missing";
    EXPECT_FALSE(form->Action("EditUndo")->isEnabled());
    EXPECT_FALSE(c->History->canUndo);
}

// A header edit made after a filter (OBJECT in the header window) survives
// the filter's Undo; the pixels come back.
TEST_F(LongCommand, ACardEditedAfterAFilterSurvivesItsUndo) {
    TMDIChild* c = grayWindow();
    c->File->header->SetString("OBJECT", "M31", "");
    const std::vector<float> before = pixels(c);
    unsharpMask(2.0);
    ASSERT_EQ(undoText(), "Undo Unsharp Mask");
    ASSERT_NE(pixels(c), before);
    c->File->header->SetString("OBJECT", "M33", "");
    form->Action("EditUndo")->trigger();
    EXPECT_EQ(pixels(c), before);
    EXPECT_EQ(c->File->header->GetString("OBJECT", ""), "M33");
}

// While the engine works, closing the image window or the main window is
// refused (the engine may be reading any window); afterwards both close.
// A cancelled colour command leaves the picture as it was.
TEST_F(LongCommand, NoWindowClosesWhileACommandRunsAndACancelledColourCommandChangesNothing) {
    TMDIChild* c = colorWindow(400, 300, "sky.png");
    const QImage before = c->Picture().copy();
    QPointer<TMDIChild> guard(c);
    bool childClosed = true, mainClosed = true;
    MessageService::TestHook boxes;
    CancelOnShow user;
    const auto press = user.hook.shown;
    user.hook.shown = [&](QProgressDialog* dlg) {
        childClosed = c->close();
        mainClosed = form->close();
        press(dlg);
    };
    ImageCommand cmd;
    cmd.caption = UndoCaption::UnsharpMask;
    cmd.color = [](QImage& p) { ColorEngine->ApplyUnsharpMask(&p, 30.0f, 1.5f, 0.0f); };
    EXPECT_FALSE(RunImageCommand(cmd, c));
    EXPECT_FALSE(childClosed);
    EXPECT_FALSE(mainClosed);
    ASSERT_TRUE(guard);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(c->Picture(), before) << "the picture changed under a cancel";
    EXPECT_FALSE(c->Modified());
    EXPECT_TRUE(boxes.shown().empty());
    c->SetModified(false);
    EXPECT_TRUE(c->close()) << "once the command has ended the window closes";
}
