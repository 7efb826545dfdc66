// The main window and its image windows, driven as a user drives them.
#include "CCDFile.h"
#include "CCDHistory.h"
#include "EngineBuffers.h"
#include "ChildWin.h"
#include "CommandFrame.h"
#include "FileDialogService.h"
#include "FileOpen.h"
#include "FileSaveDlg.h"
#include "ModalService.h"
#include "ImageScrollBox.h"
#include "ImageViewerToolbar.h"
#include "Main.h"
#include "MessageService.h"
#include "StatusPanels.h"
#include "VexiImage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDBusConnection>
#include <QUrl>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QSettings>
#include <QStatusBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TMainForm();
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        for (TMDIChild* c : form->Children()) c->SetModified(false);
        form->close();
        delete form;
        QApplication::processEvents();
    }
    void idle() {
        QApplication::processEvents();
        form->UpdateActions();
    }
    // A w x h gray window whose pixel (x, y) holds x + 0.25 * y.
    TMDIChild* grayWindow(const std::string& name, int w = 100, int h = 50) {
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader(name, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) doc->data->SetPixel(x, y, x + 0.25f * y);
        doc->UpdateHeader(false);
        auto* c = new TMDIChild(form, std::move(doc), nullptr, dtFITS, false);
        form->AddChild(c);
        c->RefreshImage(true);
        c->FileName = name;
        c->Notify(ieFileOpened, 0, 0);
        return c;
    }
    TMDIChild* colorWindow(const std::string& name) {
        QImage pic(40, 30, QImage::Format_BGR888);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                uchar* p = pic.scanLine(y) + 3 * x;
                p[0] = uchar(x);      // blue
                p[1] = uchar(y);      // green
                p[2] = uchar(200);    // red
            }
        auto doc = std::make_unique<CCDFile>();
        doc->header->AddString("FILENAME", name, "");
        auto* c = new TMDIChild(form, std::move(doc), &pic, dtPNG, false);
        form->AddChild(c);
        c->RefreshImage(true);
        c->FileName = name;
        c->Notify(ieFileOpened, 0, 0);
        return c;
    }
    QString panel(int i) const { return form->StatusPanels->Panel(i)->text(); }

    TMainForm* form = nullptr;
};

// A listener that records what it hears.
struct Listener : TToolFormBase {
    QWidget w;
    std::vector<std::uint16_t>* log;
    int id;
    std::vector<int>* order;
    std::function<void()> onEvent;
    Listener(std::vector<int>* order, int id) : log(nullptr), id(id), order(order) {}
    void ImageNotify(ImageEvent_t) override {
        order->push_back(id);
        if (onEvent) onEvent();
    }
    QWidget* FormWidget() override { return &w; }
};

} // namespace

TEST_F(MainWindowTest, StartsAsTheFrameWithItsBarsAndPanels) {
    EXPECT_EQ(form->windowTitle(), "Vexi Image");
    for (const char* bar : {"Standard", "Edit", "Image Viewer"}) {
        auto* t = form->findChild<QToolBar*>(bar);
        ASSERT_NE(t, nullptr) << bar;
        EXPECT_EQ(form->toolBarArea(t), Qt::TopToolBarArea) << bar;
    }
    for (int i = 0; i < 6; ++i) ASSERT_NE(form->StatusPanels->Panel(i), nullptr);
    ASSERT_FALSE(form->ToolForms().empty());
    EXPECT_EQ(form->ToolForms().front().Form, form) << "the main window listens first";
    EXPECT_EQ(form->ToolForms().front().Mask, 0x29Fu);
}

TEST_F(MainWindowTest, ThreeWindowsOfOneFileGetNumberedCaptions) {
    TMDIChild* a = grayWindow("/data/m31.fit");
    TMDIChild* b = grayWindow("/data/m31.fit");
    TMDIChild* c = grayWindow("/data/m31.fit");
    EXPECT_EQ(a->windowTitle(), "m31.fit");
    EXPECT_EQ(b->windowTitle(), "m31.fit:1");
    EXPECT_EQ(c->windowTitle(), "m31.fit:2");
    // A change retitles a window without giving it a new number.
    b->Notify(ieImageChanged, 0, 0);
    EXPECT_EQ(b->windowTitle(), "m31.fit:1");
}

TEST_F(MainWindowTest, StatusBarFollowsThePointer) {
    TMDIChild* g = grayWindow("/data/g.fit", 100, 50);
    g->Notify(ieMouseMove, 10, 4);
    EXPECT_EQ(panel(1), " X = 10");
    EXPECT_EQ(panel(2), " Y = 4");
    EXPECT_EQ(panel(3), " Z = 11.00");
    EXPECT_EQ(panel(4), " Zoom = 100.00%");
    EXPECT_EQ(panel(5), " Region = (0,0) to (99,49) = (100 x 50)");
    g->Notify(ieMouseMove, -3, 200); // outside the image: reads 0, never a pixel
    EXPECT_EQ(panel(3), " Z = 0.00");

    TMDIChild* c = colorWindow("/data/c.png");
    c->Notify(ieMouseMove, 7, 5);
    EXPECT_EQ(panel(3), " RGB = (200,5,7)");
    c->Notify(ieMouseMove, 400, -1);
    EXPECT_EQ(panel(3), " RGB = (0,0,0)");

    form->statusBar()->hide();
    c->Notify(ieMouseMove, 1, 1);
    EXPECT_EQ(panel(1), " X = 400") << "a hidden status bar is not written";
}

TEST_F(MainWindowTest, IdlePassEnablesByTag) {
    struct Row {
        const char* action;
        bool none, gray, color;
    } rows[] = {
        {"FileOpen", true, true, true},          // tag 0
        {"FileSave", false, true, true},         // tag 3
        {"ColorInvert", false, false, true},     // tag 8
        {"EditCrop", false, true, true},
    };
    idle();
    for (const Row& r : rows) EXPECT_EQ(form->Action(r.action)->isEnabled(), r.none) << r.action << " no window";
    EXPECT_FALSE(form->ImageViewerToolbar->isVisible());

    TMDIChild* g = grayWindow("/data/g.fit");
    form->MdiArea->setActiveSubWindow(g);
    idle();
    for (const Row& r : rows) EXPECT_EQ(form->Action(r.action)->isEnabled(), r.gray) << r.action << " gray";
    EXPECT_TRUE(form->ImageViewerToolbar->isVisible());

    TMDIChild* c = colorWindow("/data/c.png");
    form->MdiArea->setActiveSubWindow(c);
    idle();
    for (const Row& r : rows) EXPECT_EQ(form->Action(r.action)->isEnabled(), r.color) << r.action << " colour";
    EXPECT_FALSE(form->ImageViewerToolbar->isVisible());
    EXPECT_EQ(form->ActionState(), 1 | 2 | 8);

    // Commands whose windows do not exist yet stay off whatever the state.
    EXPECT_FALSE(form->Action("ProcessRotate")->isEnabled());
}

// The filters' scratch buffers go with the last image window, not before.
TEST_F(MainWindowTest, LastWindowClosedGivesTheFilterBuffersBack) {
    TMDIChild* a = grayWindow("/data/a.fit", 64, 48);
    TMDIChild* b = grayWindow("/data/b.fit", 64, 48);
    VexiImage engine;
    engine.FilterImage(a->File.get(), 11);
    ASSERT_GT(enginebuffers::KeptBytes(), 0u);
    for (TMDIChild* w : {a, b}) {
        const bool last = w == b;
        w->SetModified(false);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (last)
            EXPECT_EQ(enginebuffers::KeptBytes(), 0u) << "given back with the last window";
        else
            EXPECT_GT(enginebuffers::KeptBytes(), 0u) << "kept while a window is open";
    }
}

// The command frame's spare copy of a frame goes with the last image window
// too, as the filters' buffers do.
TEST_F(MainWindowTest, LastWindowClosedGivesTheCommandFramesSpareBack) {
    enginebuffers::ReleaseAll();
    ASSERT_EQ(enginebuffers::KeptBytes(), 0u);
    TMDIChild* a = grayWindow("/data/a.fit", 64, 48);
    TMDIChild* b = grayWindow("/data/b.fit", 64, 48);
    ImageCommand cmd;
    cmd.caption = QStringLiteral("Pixel Math");
    cmd.gray = [](CCDFile& doc) { doc.data->SetPixel(1, 1, 5.0f); };
    ASSERT_TRUE(RunImageCommand(cmd, a));
    // The command touched no engine buffer: what is kept is the spare copy.
    ASSERT_EQ(enginebuffers::KeptBytes(), 64u * 48u * sizeof(float));
    for (TMDIChild* w : {a, b}) {
        const bool last = w == b;
        w->SetModified(false);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (last)
            EXPECT_EQ(enginebuffers::KeptBytes(), 0u) << "given back with the last window";
        else
            EXPECT_EQ(enginebuffers::KeptBytes(), 64u * 48u * sizeof(float)) << "kept while a window is open";
    }
}

TEST_F(MainWindowTest, CloseQuestionAnswers) {
    struct Case {
        MessageService::Answer answer;
        bool closes;
        bool modifiedAfter;
    } cases[] = {
        {MessageService::Answer::No, true, false},
        {MessageService::Answer::Cancel, false, true},
    };
    for (const Case& k : cases) {
        TMDIChild* g = grayWindow("/data/q.fit");
        g->SetModified(true);
        MessageService::TestHook hook;
        hook.queueAnswer(k.answer);
        QPointer<TMDIChild> guard(g);
        g->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(hook.shown().size(), 1u);
        EXPECT_EQ(hook.shown()[0].text, "Save changes to q.fit");
        EXPECT_EQ(hook.shown()[0].caption, "Save Changes");
        EXPECT_EQ(hook.shown()[0].defaultButton, MessageService::Answer::Yes);
        EXPECT_EQ(guard.isNull(), k.closes);
        if (guard) {
            EXPECT_EQ(g->Modified(), k.modifiedAfter);
            g->SetModified(false);
            g->close();
            QApplication::processEvents();
        }
    }

    // Yes goes through Save As; a cancelled dialog keeps the window open.
    TMDIChild* g = grayWindow("/data/y.fit");
    g->SetModified(true);
    {
        MessageService::TestHook hook;
        ModalService::TestHook dialogs; // nothing queued: the save dialog is cancelled
        hook.queueAnswer(MessageService::Answer::Yes);
        QPointer<TMDIChild> guard(g);
        g->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(dialogs.shownCount(), 1);
        EXPECT_FALSE(guard.isNull());
        EXPECT_TRUE(g->Modified());
    }
    // Yes and a completed Save As: written, then closed.
    QTemporaryDir dir;
    {
        MessageService::TestHook hook;
        ModalService::TestHook dialogs;
        hook.queueAnswer(MessageService::Answer::Yes);
        dialogs.queue([&](QDialog* d) {
            auto* save = static_cast<TFileSaveDlg*>(d);
            save->SetFolder(dir.path());
            save->FileName->setText("saved.fit");
            save->OkBtnClick();
            return save->result();
        });
        QPointer<TMDIChild> guard(g);
        g->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
        EXPECT_TRUE(QFile::exists(dir.path() + "/saved.fit"));
    }
}

TEST_F(MainWindowTest, SaveAsRenamesTheWindowAndCopyLeavesItAlone) {
    QTemporaryDir dir;
    TMDIChild* g = grayWindow("/data/orig.fit", 16, 8);
    g->SetModified(true);
    form->MdiArea->setActiveSubWindow(g);
    idle();
    auto answer = [&](const char* name, const char* type) {
        return [&dir, name, type](QDialog* d) {
            auto* save = static_cast<TFileSaveDlg*>(d);
            save->SetFolder(dir.path());
            if (type) save->SaveAsType->setCurrentIndex(save->SaveAsType->findText(type, Qt::MatchStartsWith));
            save->SaveAsTypeChange();
            save->FileName->setText(name);
            save->OkBtnClick();
            return save->result();
        };
    };
    {
        ModalService::TestHook dialogs;
        dialogs.queue(answer("copy.fit", nullptr));
        form->Action("FileSaveCopyAs")->trigger();
    }
    EXPECT_TRUE(QFile::exists(dir.path() + "/copy.fit"));
    EXPECT_EQ(g->windowTitle(), "orig.fit");
    EXPECT_TRUE(g->Modified()) << "a copy leaves the window as it was";

    {
        ModalService::TestHook dialogs;
        dialogs.queue(answer("renamed.fit", nullptr));
        form->Action("FileSaveAs")->trigger();
    }
    EXPECT_EQ(g->windowTitle(), "renamed.fit");
    EXPECT_FALSE(g->Modified());
    EXPECT_EQ(g->File->header->GetString("FILENAME", ""), (dir.path() + "/renamed.fit").toStdString());

    // File > Save writes back in place; a failed write keeps the flag.
    g->SetModified(true);
    form->Action("FileSave")->trigger();
    EXPECT_FALSE(g->Modified());
    g->SetModified(true);
    g->FileName = "/nonexistent-folder/renamed.fit";
    {
        MessageService::TestHook hook;
        form->Action("FileSave")->trigger();
        ASSERT_EQ(hook.shown().size(), 1u);
        EXPECT_EQ(hook.shown()[0].caption, "Error");
    }
    EXPECT_TRUE(g->Modified());
}

TEST_F(MainWindowTest, SaveOfAPastedPictureGoesThroughSaveAs) {
    TMDIChild* c = colorWindow("Paste");
    c->ImageType = dtPaste;
    c->SetModified(true);
    form->MdiArea->setActiveSubWindow(c);
    idle();
    ModalService::TestHook dialogs; // cancelled
    form->Action("FileSave")->trigger();
    EXPECT_EQ(dialogs.shownCount(), 1);
    EXPECT_TRUE(c->Modified()) << "nothing was written, so the flag stays";
}

TEST_F(MainWindowTest, ClosingTheMainWindowRemovesUndoFiles) {
    TMDIChild* g = grayWindow("/data/u.fit");
    g->SaveUndoState("Crop");
    const QString undo = g->History->undoFile;
    ASSERT_TRUE(QFile::exists(undo));
    form->close();
    QApplication::processEvents();
    EXPECT_FALSE(QFile::exists(undo));
}

TEST_F(MainWindowTest, CropUndoRedoThroughTheWindow) {
    TMDIChild* g = grayWindow("/data/c.fit", 100, 80);
    form->MdiArea->setActiveSubWindow(g);
    g->Selection = TRect{10, 20, 30, 60};
    idle();
    form->Action("EditCrop")->trigger();
    EXPECT_EQ(g->File->data->Width(), 20);
    EXPECT_EQ(g->File->header->GetInteger("NAXIS2", 0), 40);
    EXPECT_TRUE(g->Modified());
    EXPECT_EQ(form->Action("EditUndo")->text(), "Undo Crop");
    EXPECT_TRUE(form->Action("EditUndo")->isEnabled());
    form->Action("EditUndo")->trigger();
    EXPECT_EQ(g->File->data->Width(), 100);
    EXPECT_EQ(g->File->header->GetInteger("NAXIS1", 0), 100);
    EXPECT_EQ(form->Action("EditRedo")->text(), "Redo Crop");
    form->Action("EditRedo")->trigger();
    EXPECT_EQ(g->File->data->Width(), 20);
}

TEST_F(MainWindowTest, ListenerOrderAndMasks) {
    std::vector<int> order;
    Listener a(&order, 1), b(&order, 2), c(&order, 3);
    form->RegisterToolForm(&a, 0x08);
    form->RegisterToolForm(&b, 0x80);
    form->RegisterToolForm(&c, 0x88);
    ImageEvent_t e;
    e.Code = 0x08;
    form->NotifyToolForms(e);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));

    order.clear();
    form->RegisterToolForm(&a, 0x80); // a second registration only changes the mask
    e.Code = 0x80;
    form->NotifyToolForms(e);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    order.clear();
    form->RegisterToolForm(&b, 0); // removal keeps the order of the others
    form->NotifyToolForms(e);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));

    // A listener that leaves during the broadcast does not make it read past
    // the end; the one behind it moves up and is skipped this time.
    order.clear();
    a.onEvent = [&] { form->RegisterToolForm(&a, 0); };
    form->NotifyToolForms(e);
    EXPECT_EQ(order, (std::vector<int>{1}));
    form->RegisterToolForm(&c, 0);
}

TEST_F(MainWindowTest, ImageViewerToolbarChangesOnlyTheDisplay) {
    TMDIChild* g = grayWindow("/data/t.fit");
    form->MdiArea->setActiveSubWindow(g);
    idle();
    form->ImageViewerToolbar->Stretch->setCurrentIndex(3);
    form->ImageViewerToolbar->StretchItemClick();
    EXPECT_EQ(form->ImageViewerToolbar->EndpointBlack->text(), "1.00");
    EXPECT_EQ(form->ImageViewerToolbar->EndpointWhite->text(), "99.50");
    EXPECT_FALSE(form->ImageViewerToolbar->EndpointBlack->isEnabled());

    form->ImageViewerToolbar->Stretch->setCurrentIndex(6);
    form->ImageViewerToolbar->StretchItemClick();
    EXPECT_TRUE(form->ImageViewerToolbar->EndpointBlack->isEnabled());
    QString t = "5";
    EXPECT_TRUE(form->ImageViewerToolbar->EndpointBlackAcceptText(&t));
    EXPECT_FLOAT_EQ(g->File->data->GetStretchState().lowPercent, 5.0f);

    struct Refusal {
        bool white;
        const char* typed;
        const char* replaced;
    } refusals[] = {{true, "150", "100.0"}, {true, "0.5", "1.0"}, {false, "99.5", "99.0"},
                    {false, "-1", "0.0"},   {false, "abc", "abc"}};
    for (const Refusal& r : refusals) {
        QString text = r.typed;
        bool accepted = r.white ? form->ImageViewerToolbar->EndpointWhiteAcceptText(&text) : form->ImageViewerToolbar->EndpointBlackAcceptText(&text);
        EXPECT_FALSE(accepted) << r.typed;
        EXPECT_EQ(text, r.replaced) << r.typed;
    }

    form->ImageViewerToolbar->ColorPaletteList->setCurrentIndex(22);
    form->ImageViewerToolbar->ImageColorPaletteItemClick();
    EXPECT_EQ(g->File->palette, 22);
    form->ImageViewerToolbar->ImageInvert->setChecked(true);
    form->ImageViewerToolbar->ImageInvertPaletteClick();
    EXPECT_EQ(g->File->invert, 1);
    EXPECT_FALSE(g->Modified()) << "display changes never flag the document";
    EXPECT_FALSE(g->History->canUndo);
}

TEST_F(MainWindowTest, ZoomStepsAndPointerConversion) {
    TMDIChild* g = grayWindow("/data/z.fit", 40, 30);
    form->MdiArea->setActiveSubWindow(g);
    idle();
    g->SetZoom(800);
    form->Action("ViewZoomIn")->trigger();
    EXPECT_DOUBLE_EQ(g->Image->Zoom(), 810.0);
    form->Action("ViewZoomIn")->trigger();
    EXPECT_DOUBLE_EQ(g->Image->Zoom(), 810.0);
    g->SetZoom(15);
    form->Action("ViewZoomOut")->trigger();
    EXPECT_DOUBLE_EQ(g->Image->Zoom(), 5.0);
    g->SetZoom(10);
    form->Action("ViewZoomOut")->trigger();
    EXPECT_DOUBLE_EQ(g->Image->Zoom(), 10.0);

    int cx = 0, cy = 0;
    g->ViewToImage(101 / 0.5, 100 / 3.0, &cx, &cy);
    EXPECT_EQ(cx, 202);
    EXPECT_EQ(cy, 33);
}

TEST_F(MainWindowTest, SettingsSurviveARestart) {
    form->Settings.DisplayColorPalette = 7;
    form->Settings.FileHistory.Add("/data/a.fit");
    form->close();
    delete form;
    form = new TMainForm();
    EXPECT_EQ(form->Settings.DisplayColorPalette, 7);
    ASSERT_EQ(form->Settings.FileHistory.Count(), 1);
    EXPECT_EQ(form->Settings.FileHistory.Items()[0], "/data/a.fit");
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->ImageViewerToolbar->ColorPaletteList->currentIndex(), 7);
}

namespace {

double residentMB() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1 << 20) : -1;
}

} // namespace

// Closed image windows give their pixels back to the system: twelve 2048²
// windows (about 330 MB) leave little resident once they are closed, also
// when a window opened after them stays open.
TEST_F(MainWindowTest, ClosedWindowsGiveTheirMemoryBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps memory its own way";
#endif
    // Two windows first, so what stays resident for good is in the baseline
    // and the C library's threshold has grown past these blocks: from then
    // on they come from its heap, which keeps what is freed.
    grayWindow("warm1.fit", 2048, 2048);
    grayWindow("warm2.fit", 2048, 2048);
    ASSERT_TRUE(form->CloseAllChildren());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    const double before = residentMB();
    QList<TMDIChild*> big;
    for (int i = 0; i < 12; ++i) big << grayWindow("w" + std::to_string(i) + ".fit", 2048, 2048);
    // A small window opened after them stays: what it holds sits above
    // theirs, so the heap cannot simply shrink from its top.
    grayWindow("small.fit", 100, 50);
    QApplication::processEvents();
    const double open = residentMB();
    for (TMDIChild* c : big) ASSERT_TRUE(c->close());
    // The windows go at the next turn of the loop, their memory after them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    const double after = residentMB();
    std::printf("resident: %.0f MB before, %.0f MB with 12 windows, %.0f MB after closing them\n", before, open,
                after);
    EXPECT_GT(open - before, 250.0) << "the windows did not take their memory";
    EXPECT_LT(after - before, 64.0) << before << " MB before, " << after << " MB after closing";
}

TEST_F(MainWindowTest, OpenErrorLeavesNoWindow) {
    MessageService::TestHook hook;
    TFileOpen open;
    EXPECT_EQ(open.Open("/nonexistent/photo.pcd"), nullptr);
    EXPECT_EQ(open.Open("/nonexistent/frame.fit"), nullptr);
    ASSERT_EQ(hook.shown().size(), 2u);
    EXPECT_EQ(hook.shown()[0].text,
              "Unrecognized type or other error opening file.\n\n/nonexistent/photo.pcd: No such file or directory");
    EXPECT_EQ(hook.shown()[0].caption, "Error");
    EXPECT_TRUE(form->Children().isEmpty());
}

TEST(FileOpenTypes, FromNames) {
    struct Row {
        const char* name;
        int code;
    } rows[] = {
        {"/images/M31.FITS", 4}, {"Paste", 2},          {"paste", 1},          {"/images/Paste", 1},
        {"/data.v2/frame", 1},   {"m42.fits.gz", 1},     {"frame.st4", 1},      {"frame.ST7", 7},
        {"photo.pcd", 18},       {"a.jpg", 9},           {"a.jpeg", 9},         {"x.tga", 15},
        {"x.afi", 15},           {"s.rgba", 20},         {"p.pgm", 19},         {"Scan", 3},
        {"d.dcx", 14},           {"q.psd", 16},          {"noext", 1},          {"a.237", 7},
    };
    for (const Row& r : rows) EXPECT_EQ(TFileOpen::GetFileType(r.name), r.code) << r.name;
    EXPECT_TRUE(TFileOpen::GetFilter().startsWith("All files (*.*)|*.*|Adobe Photoshop (*.psd, *.pdd)|*.psd;*.pdd|"));
    EXPECT_TRUE(TFileOpen::GetFilter().endsWith("Zsoft Multipage Paintbrush (*.dcx)|*.dcx"));
}

TEST_F(MainWindowTest, ClientAreaFollowsTheZoomedImage) {
    TMDIChild* g = grayWindow("/data/s.fit", 120, 90);
    auto viewport = [&] { return g->Image->viewport()->size(); };
    EXPECT_EQ(viewport(), QSize(120, 90)) << "window " << g->size().width() << "x" << g->size().height()
                                          << " view " << g->Image->size().width() << "x" << g->Image->size().height();
    g->SetZoom(50);
    g->RefreshImage(true);
    EXPECT_EQ(viewport(), QSize(60, 45));
}

TEST_F(MainWindowTest, EditCommandsWithoutAWindowDoNothing) {
    MessageService::TestHook hook;
    idle();
    for (const char* name : {"EditCut", "EditCopy", "EditCrop", "EditFlip", "EditMirror"}) {
        EXPECT_FALSE(form->Action(name)->isEnabled()) << name;
        form->Action(name)->trigger();
    }
    EXPECT_TRUE(hook.shown().empty());
    EXPECT_TRUE(form->Children().isEmpty());
}

TEST_F(MainWindowTest, CutFlagsTheImageAndCopiesWhatIsShown) {
    struct Case {
        bool gray;
    } cases[] = {{true}, {false}};
    for (const Case& k : cases) {
        TMDIChild* c = k.gray ? grayWindow("/data/cut.fit", 20, 10) : colorWindow("/data/cut.png");
        form->MdiArea->setActiveSubWindow(c);
        if (k.gray) {
            c->File->palette = 6; // "Red": the clipboard gets the coloured rendering
            c->RefreshImage(true);
        }
        const QImage shown = c->Picture().copy();
        c->Selection = TRect{2, 3, 6, 5};
        std::vector<int> order;
        Listener changes(&order, 8);
        form->RegisterToolForm(&changes, ieImageChanged);
        idle();
        form->Action("EditCut")->trigger();
        form->RegisterToolForm(&changes, 0);
        EXPECT_TRUE(c->Modified()) << "gray " << k.gray;
        EXPECT_EQ(order, std::vector<int>{8}) << "a cut reports the change";
        EXPECT_EQ(form->Action("EditUndo")->text(), "Undo Cut");
        const QImage clip = QApplication::clipboard()->image().convertToFormat(QImage::Format_BGR888);
        ASSERT_EQ(clip.size(), QSize(4, 2));
        EXPECT_EQ(clip.pixel(0, 0), shown.pixel(2, 3));
        if (k.gray)
            EXPECT_EQ(c->File->data->GetPixel(3, 4), c->File->data->min);
        else
            EXPECT_EQ(QColor(c->Picture().pixel(3, 4)), QColor(Qt::black));
        c->SetModified(false);
        c->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MainWindowTest, PasteMakesAChangedWindowOrSaysWhyNot) {
    MessageService::TestHook hook;
    QApplication::clipboard()->setText("just text");
    form->Action("EditPasteAsNewImage")->setEnabled(true);
    form->Action("EditPasteAsNewImage")->trigger();
    ASSERT_EQ(hook.shown().size(), 1u);
    EXPECT_EQ(hook.shown()[0].text, "No supported data types in clipboard.");
    EXPECT_TRUE(form->Children().isEmpty());

    QImage pic(9, 7, QImage::Format_RGB32);
    pic.fill(QColor(10, 20, 30));
    QApplication::clipboard()->setImage(pic);
    idle();
    EXPECT_TRUE(form->Action("EditPasteAsNewImage")->isEnabled());
    form->Action("EditPasteAsNewImage")->trigger();
    form->Action("EditPasteAsNewImage")->trigger();
    ASSERT_EQ(form->Children().size(), 2);
    TMDIChild* c = form->Children()[0];
    EXPECT_EQ(c->ImageType, dtPaste);
    EXPECT_EQ(c->FileName, "Paste");
    EXPECT_TRUE(c->Modified());
    EXPECT_EQ(c->File->header->GetString("FILENAME", ""), "New.bmp");
    EXPECT_EQ(c->Picture().size(), QSize(9, 7));
    EXPECT_EQ(c->Picture().format(), QImage::Format_BGR888);
    EXPECT_EQ(QColor(c->Picture().pixel(4, 4)), QColor(10, 20, 30));
}

TEST_F(MainWindowTest, FlipTwiceRestoresAndTakesNoSnapshot) {
    TMDIChild* g = grayWindow("/data/f.fit", 9, 5);
    form->MdiArea->setActiveSubWindow(g);
    idle();
    const float corner = g->File->data->GetPixel(0, 0);
    form->Action("EditFlip")->trigger();
    EXPECT_EQ(g->File->data->GetPixel(0, 4), corner);
    form->Action("EditFlip")->trigger();
    form->Action("EditMirror")->trigger();
    form->Action("EditMirror")->trigger();
    EXPECT_EQ(g->File->data->GetPixel(0, 0), corner);
    EXPECT_FALSE(g->History->canUndo);
    EXPECT_TRUE(g->Modified());
}

TEST_F(MainWindowTest, DuplicateCopiesTheDocumentAndNumbersTheCaption) {
    TMDIChild* g = grayWindow("/data/d.fit", 12, 8);
    form->MdiArea->setActiveSubWindow(g);
    idle();
    form->Action("WindowDuplicate")->trigger();
    ASSERT_EQ(form->Children().size(), 2);
    TMDIChild* copy = form->Children()[1];
    EXPECT_EQ(copy->windowTitle(), "d.fit:1");
    EXPECT_EQ(copy->ImageType, dtFITS);
    copy->File->header->SetInteger("NAXIS1", 99, "");
    EXPECT_EQ(g->File->header->GetInteger("NAXIS1", 0), 12) << "a duplicate owns its cards";
    EXPECT_EQ(copy->Picture().size(), QSize(12, 8));
}

TEST_F(MainWindowTest, ExitStopsWhenAWindowStaysOpen) {
    TMDIChild* a = grayWindow("/data/a.fit");
    TMDIChild* b = grayWindow("/data/b.fit");
    a->SetModified(true);
    b->SetModified(true);
    MessageService::TestHook hook;
    hook.queueAnswer(MessageService::Answer::No);     // b, asked first
    hook.queueAnswer(MessageService::Answer::Cancel); // a: nothing closes
    form->Action("FileExit")->setEnabled(true);
    form->Action("FileExit")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(hook.shown().size(), 2u);
    EXPECT_EQ(hook.shown()[0].text, "Save changes to b.fit");
    EXPECT_EQ(hook.shown()[0].buttons, MessageService::Buttons::YesNoToAllCancel);
    EXPECT_EQ(hook.shown()[1].text, "Save changes to a.fit");
    EXPECT_TRUE(form->isVisible()) << "the program keeps running";
    ASSERT_EQ(form->Children().size(), 2) << "Cancel leaves every window open, also the one answered No";
    EXPECT_TRUE(a->Modified());
    EXPECT_TRUE(b->Modified()) << "a No takes effect only once every question is answered";
}

TEST_F(MainWindowTest, ExitAnswersTheRemainingQuestionsWithNoToAllOrYesToAll) {
    struct Case {
        const char* name;
        MessageService::Answer first, second;
        int questions; // asked before the series is settled
        int saves;     // Save As dialogs shown
    };
    const Case cases[] = {
        {"No to All at once", MessageService::Answer::NoToAll, MessageService::Answer::Cancel, 1, 0},
        {"No, then No to All", MessageService::Answer::No, MessageService::Answer::NoToAll, 2, 0},
        {"Yes to All at once", MessageService::Answer::YesToAll, MessageService::Answer::Cancel, 1, 4},
        {"No, then Yes to All", MessageService::Answer::No, MessageService::Answer::YesToAll, 2, 3},
    };
    for (const Case& k : cases) {
        QTemporaryDir dir;
        QList<QPointer<TMDIChild>> windows;
        for (int i = 0; i < 4; ++i) {
            TMDIChild* c = grayWindow(QStringLiteral("/data/n%1.fit").arg(i).toStdString());
            c->SetModified(true);
            windows << c;
        }
        MessageService::TestHook hook;
        hook.queueAnswer(k.first);
        hook.queueAnswer(k.second);
        ModalService::TestHook dialogs;
        int written = 0;
        for (int i = 0; i < k.saves; ++i)
            dialogs.queue([&](QDialog* d) {
                auto* save = static_cast<TFileSaveDlg*>(d);
                save->SetFolder(dir.path());
                save->FileName->setText(QStringLiteral("saved%1.fit").arg(written++));
                save->OkBtnClick();
                return save->result();
            });
        EXPECT_TRUE(form->CloseAllChildren()) << k.name;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(static_cast<int>(hook.shown().size()), k.questions) << k.name;
        EXPECT_EQ(dialogs.shownCount(), k.saves) << k.name;
        for (int i = 0; i < k.saves; ++i)
            EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("saved%1.fit").arg(i)))) << k.name << " " << i;
        for (const QPointer<TMDIChild>& w : windows) EXPECT_TRUE(w.isNull()) << k.name << ": every window closed";
    }
}

TEST_F(MainWindowTest, AGivenUpSaveAsDuringExitLeavesEveryWindowOpen) {
    TMDIChild* a = grayWindow("/data/ga.fit");
    TMDIChild* b = grayWindow("/data/gb.fit");
    a->SetModified(true);
    b->SetModified(true);
    MessageService::TestHook hook;
    hook.queueAnswer(MessageService::Answer::No);  // b
    hook.queueAnswer(MessageService::Answer::Yes); // a
    ModalService::TestHook dialogs;                // a's Save As is cancelled
    EXPECT_FALSE(form->CloseAllChildren());
    EXPECT_EQ(dialogs.shownCount(), 1);
    EXPECT_EQ(form->Children().size(), 2);
    EXPECT_TRUE(a->Modified());
    EXPECT_TRUE(b->Modified());
}

namespace {

// Stands in for the desktop's file manager on the session bus and records
// the items it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItemProperties(const QStringList& uris, const QString&) { shown << uris; }
};

} // namespace

TEST_F(MainWindowTest, PropertiesAskTheFileManagerOrShowASummary) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "the tests run under dbus-run-session";
    QTemporaryDir dir;
    const QString path = dir.path() + "/props.fit";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1234567");
    }
    TMDIChild* g = grayWindow(path.toStdString());
    form->MdiArea->setActiveSubWindow(g);
    idle();

    {
        MessageService::TestHook hook; // no file manager: the summary box
        form->Action("FileProperties")->trigger();
        ASSERT_EQ(hook.shown().size(), 1u);
        EXPECT_EQ(hook.shown()[0].caption, "Properties");
        EXPECT_TRUE(hook.shown()[0].text.contains("Size: 7 bytes")) << hook.shown()[0].text.toStdString();
    }

    FakeFileManager fm;
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &fm, QDBusConnection::ExportAllSlots));
    {
        MessageService::TestHook hook;
        form->Action("FileProperties")->trigger();
        EXPECT_TRUE(hook.shown().empty());
    }
    bus.unregisterObject("/org/freedesktop/FileManager1");
    bus.unregisterService("org.freedesktop.FileManager1");
    EXPECT_EQ(fm.shown, QStringList{QUrl::fromLocalFile(path).toString()});
}

#include "test_mainwindow.moc"

TEST_F(MainWindowTest, ActionsCarryTheirCaptionsShortcutsAndTags) {
    struct Row {
        const char* name;
        const char* caption;
        const char* shortcut;
        const char* category;
    } rows[] = {
        {"FileNew", "New...", "Ctrl+N", "File"},
        {"FileOpen", "&Open", "Ctrl+O", "File"},
        {"FileSave", "&Save", "Ctrl+S", "File"},
        {"FilePrint", "Print...", "Ctrl+P", "File"},
        {"FileExit", "E&xit", "", "File"},
        {"EditUndo", "Undo", "Ctrl+Z", "Edit"},
        {"EditRedo", "Redo", "Ctrl+Y", "Edit"},
        {"EditCut", "Cu&t", "Ctrl+X", "Edit"},
        {"EditPasteAsNewImage", "Paste As &New Image", "Ctrl+V", "Edit"},
        {"ViewFullScreen", "Full Screen", "Ctrl+F", "View"},
        {"ViewAdjustDisplay", "Adjust Display...", "Ctrl+A", "View"},
        {"AnalyzeBlink", "Blink...", "Ctrl+B", "Analyze"},
        {"AnalyzeHistogram", "Histogram...", "Ctrl+H", "Analyze"},
        {"AnalyzeLineProfile", "Line Profile...", "Ctrl+L", "Analyze"},
        {"AnalyzeRadialProfile", "Radial Profile...", "Ctrl+R", "Analyze"},
        {"MultipleImageCalibrate", "Calibrate...", "", "Mutli-Image"},
        {"WindowTileHorizontal", "Tile &Horizontally", "", "Window"},
        {"HelpContents", "Vexi Image Help...", "F1", "Help"},
        {"FilterLaplacian5x5", "Laplacian (5x5)", "", ""},
        {"FilterDespeckle", "Despeckle", "", ""},
    };
    for (const Row& r : rows) {
        QAction* a = form->Action(r.name);
        EXPECT_EQ(a->text(), r.caption) << r.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(r.shortcut)) << r.name;
        EXPECT_EQ(a->property("category").toString(), r.category) << r.name;
    }
    // The hint is the caption without the access key and the dots.
    EXPECT_EQ(form->Action("FileSaveAs")->toolTip(), "Save As");

    // The tags, seen through the idle pass: each action's enabled state with
    // a gray window active and a colour one open, for actions that work.
    grayWindow("/data/g.fit");
    TMDIChild* c = colorWindow("/data/c.png");
    form->MdiArea->setActiveSubWindow(c);
    idle();
    EXPECT_EQ(form->ActionState(), 1 | 2 | 8);
    EXPECT_TRUE(form->Action("ColorInvert")->isEnabled());     // 8
    EXPECT_TRUE(form->Action("WindowDuplicate")->isEnabled()); // 3
    EXPECT_TRUE(form->Action("FileOpen")->isEnabled());        // 0
    EXPECT_FALSE(form->ImageViewerToolbar->isVisible());
}

TEST_F(MainWindowTest, PrintSetupShowsThePrinterDialog) {
    ModalService::TestHook dialogs;
    bool printerDialog = false;
    dialogs.queue([&](QDialog* d) {
        // The printers of the system and a PDF file, then the paper.
        auto* names = d->findChild<QComboBox*>("PrinterName");
        printerDialog = d->inherits("TPrintSetupDlg") && names &&
                        names->findText(QStringLiteral("Print to PDF file")) >= 0 &&
                        d->findChild<QComboBox*>("PaperSize");
        return int(QDialog::Rejected);
    });
    idle();
    form->Action("FilePrintSetup")->trigger();
    EXPECT_EQ(dialogs.shownCount(), 1);
    EXPECT_TRUE(printerDialog);
}

TEST_F(MainWindowTest, WindowArrangement) {
    grayWindow("/data/a.fit", 40, 30);
    grayWindow("/data/b.fit", 40, 30);
    idle();
    form->Action("WindowTileHorizontal")->trigger();
    const QList<TMDIChild*> list = form->Children();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->width(), form->MdiArea->viewport()->width());
    EXPECT_LT(list[0]->y(), list[1]->y()) << "stacked one above the other";
    form->Action("WindowMinimizeAll")->trigger();
    EXPECT_TRUE(list[0]->isMinimized());
    EXPECT_TRUE(list[1]->isMinimized());
    form->Action("WindowArrangeAll")->trigger();
    const int bottom = form->MdiArea->viewport()->height();
    EXPECT_EQ(list[0]->geometry().bottom() + 1, bottom) << "icons line up along the bottom";
    EXPECT_EQ(list[1]->x(), list[0]->x() + list[0]->width());
}

namespace {

// Records which windows were activated, in order.
struct ActivationLog : TToolFormBase {
    QWidget w;
    std::vector<TMDIChild*> activated;
    void ImageNotify(ImageEvent_t e) override {
        if (e.Code == ieActivated) activated.push_back(e.Child);
    }
    QWidget* FormWidget() override { return &w; }
};

} // namespace

TEST_F(MainWindowTest, AStretchChangeRendersIntoTheWindowsOwnPicture) {
    TMDIChild* g = grayWindow("/data/r.fit", 300, 200);
    form->MdiArea->setActiveSubWindow(g);
    idle();
    const uchar* before = g->Picture().constBits();
    const QImage shown = g->Picture().copy();
    form->ImageViewerToolbar->Stretch->setCurrentIndex(1);
    form->ImageViewerToolbar->StretchItemClick();
    EXPECT_EQ(g->Picture().constBits(), before) << "the bitmap is rewritten, not replaced";
    EXPECT_NE(g->Picture(), shown) << "and it shows the new stretch";
}

TEST_F(MainWindowTest, CustomFilterItemFollowsTheActiveWindowAndGoesOffWithNone) {
    form->SetHandler("ProcessCustomCCDFilter", [] {});
    QAction* item = form->findChild<QAction*>("CustomFilterItem");
    ASSERT_NE(item, nullptr);
    TMDIChild* g = grayWindow("/data/f.fit");
    form->MdiArea->setActiveSubWindow(g);
    idle();
    EXPECT_TRUE(item->isEnabled());
    g->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    idle();
    EXPECT_FALSE(item->isEnabled()) << "no window, nothing to filter";
}

TEST_F(MainWindowTest, DragCursorWithoutAWindowKeepsItsCheckMark) {
    QAction* drag = form->Action("ViewDragCursor");
    idle();
    ASSERT_TRUE(drag->isEnabled());
    drag->trigger();
    EXPECT_FALSE(drag->isChecked());
    TMDIChild* g = grayWindow("/data/d.fit");
    form->MdiArea->setActiveSubWindow(g);
    idle();
    EXPECT_EQ(g->Image->mouseMode(), ImageScrollBox::mmSelect) << "the next window opens selecting";
    drag->trigger();
    EXPECT_TRUE(drag->isChecked());
    EXPECT_EQ(g->Image->mouseMode(), ImageScrollBox::mmDrag);
}

TEST_F(MainWindowTest, NewWindowsLandInsideTheVisibleWorkspace) {
    form->resize(1000, 700);
    QApplication::processEvents();
    const QRect area(QPoint(0, 0), form->MdiArea->viewport()->size());
    TMDIChild* first = grayWindow("/data/first.fit", 120, 90);
    EXPECT_EQ(first->pos(), QPoint(0, 0)) << "the first window starts at the top left";
    TMDIChild* large = grayWindow("/data/large.fit", 2400, 2000);
    EXPECT_TRUE(area.contains(large->geometry())) << "a large window is capped to the workspace";
    form->MdiArea->setActiveSubWindow(first);
    form->Action("WindowDuplicate")->trigger();
    for (int i = 0; i < 30; ++i) grayWindow("/data/many.fit", 200, 150);
    for (TMDIChild* c : form->Children()) {
        EXPECT_TRUE(area.contains(c->geometry())) << c->windowTitle().toStdString() << " at " << c->x() << ","
                                                  << c->y();
        EXPECT_GE(c->width(), 100) << "no thumbnails";
    }
    form->Action("WindowCascade")->trigger();
    for (TMDIChild* c : form->Children()) {
        EXPECT_TRUE(area.contains(c->geometry())) << "after Cascade: " << c->windowTitle().toStdString();
        EXPECT_GE(c->width(), 100) << "Cascade keeps the sizes";
    }
}

TEST_F(MainWindowTest, StatusPanelsAndUndoFollowTheActiveWindow) {
    TMDIChild* a = grayWindow("/data/pa.fit", 100, 50);
    TMDIChild* b = colorWindow("/data/pb.png");
    form->MdiArea->setActiveSubWindow(a);
    a->SaveUndoState("Crop");
    a->Notify(ieMouseMove, 4, 2);
    EXPECT_EQ(panel(1), " X = 4");
    idle();
    EXPECT_TRUE(form->Action("EditUndo")->isEnabled());

    form->MdiArea->setActiveSubWindow(b);
    idle();
    EXPECT_TRUE(panel(1).isEmpty()) << "the cursor panels do not keep the other window's values";
    EXPECT_EQ(panel(5), TStatusPanels::RegionText(b->Selection));
    EXPECT_FALSE(form->Action("EditUndo")->isEnabled()) << "b has nothing to undo";

    form->MdiArea->setActiveSubWindow(a);
    a->Selection = TRect{10, 10, 30, 20};
    form->Action("EditCrop")->trigger();
    EXPECT_EQ(panel(5), TStatusPanels::RegionText(TRect{0, 0, 20, 10})) << "the region after a crop";
    a->Undo();
    EXPECT_TRUE(form->Action("EditRedo")->isEnabled());

    a->SetModified(false);
    form->Action("WindowCloseAll")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    idle();
    ASSERT_TRUE(form->Children().isEmpty());
    for (int i = 1; i < 6; ++i) EXPECT_TRUE(panel(i).isEmpty()) << "panel " << i;
    EXPECT_FALSE(form->Action("EditUndo")->isEnabled());
    EXPECT_FALSE(form->Action("EditRedo")->isEnabled());
}

TEST_F(MainWindowTest, ExitBringsEachModifiedWindowForwardBeforeItsQuestion) {
    TMDIChild* a = grayWindow("/data/ea.fit");
    TMDIChild* b = grayWindow("/data/eb.fit");
    a->SetModified(true);
    b->SetModified(true);
    form->MdiArea->setActiveSubWindow(a); // b is hidden behind a
    ActivationLog log;
    form->RegisterToolForm(&log, ieActivated);
    MessageService::TestHook hook;
    hook.queueAnswer(MessageService::Answer::No);
    hook.queueAnswer(MessageService::Answer::Cancel);
    form->Action("FileExit")->trigger();
    form->RegisterToolForm(&log, 0);
    ASSERT_EQ(hook.shown().size(), 2u);
    EXPECT_EQ(hook.shown()[0].text, "Save changes to eb.fit");
    ASSERT_FALSE(log.activated.empty());
    EXPECT_EQ(log.activated.front(), b) << "b is activated before it is asked about";
}

namespace {

std::vector<float> pixelsOf(const CCDFile& f) {
    const float* p = f.data->Pixels();
    return std::vector<float>(p, p + static_cast<std::size_t>(f.data->Width()) * f.data->Height());
}

// Answers the save dialog with a name in a folder, FITS and a data type.
ModalService::TestHook::Answer saveFitsAs(const QString& folder, const QString& name, int dataType) {
    return [folder, name, dataType](QDialog* d) {
        auto* save = static_cast<TFileSaveDlg*>(d);
        save->SetFolder(folder);
        save->SaveAsType->setCurrentIndex(save->SaveAsType->findText("Flexible", Qt::MatchStartsWith));
        save->SaveAsTypeChange();
        save->DataType->setCurrentIndex(dataType);
        save->FileName->setText(name);
        save->OkBtnClick();
        return save->result();
    };
}

struct FitsSaveCase {
    const char* name;
    const char* action;
    int dataType; // 0 8-bit .. 3 32-bit integer, 4 float
};

const FitsSaveCase kFitsSaves[] = {
    {"CopyAs8", "FileSaveCopyAs", 0},  {"CopyAs16", "FileSaveCopyAs", 1}, {"CopyAsU16", "FileSaveCopyAs", 2},
    {"CopyAs32", "FileSaveCopyAs", 3}, {"CopyAsFloat", "FileSaveCopyAs", 4}, {"SaveAs8", "FileSaveAs", 0},
    {"SaveAs16", "FileSaveAs", 1},     {"SaveAsU16", "FileSaveAs", 2},       {"SaveAs32", "FileSaveAs", 3},
    {"SaveAsFloat", "FileSaveAs", 4},  {"Save", "FileSave", 4},
};

class FitsSaveKeepsTheWindow : public MainWindowTest, public ::testing::WithParamInterface<FitsSaveCase> {};

} // namespace

TEST_P(FitsSaveKeepsTheWindow, NoSaveChangesTheWindowsPixels) {
    const FitsSaveCase& c = GetParam();
    QTemporaryDir dir;
    const std::string own = (dir.path() + "/own.fit").toStdString();
    TMDIChild* g = grayWindow(own, 12, 9);
    for (int i = 0; i < 12 * 9; ++i) g->File->data->Pixels()[i] = 0.35f + 0.01f * static_cast<float>(i);
    g->File->data->ComputeHistogram();
    form->MdiArea->setActiveSubWindow(g);
    idle();
    const std::vector<float> before = pixelsOf(*g->File);
    const bool undoBefore = g->History->canUndo;
    {
        ModalService::TestHook dialogs;
        dialogs.queue(saveFitsAs(dir.path(), "out.fit", c.dataType));
        form->Action(c.action)->trigger();
    }
    const std::string written = std::string(c.action) == "FileSave" ? own : (dir.path() + "/out.fit").toStdString();
    CCDFile back;
    ASSERT_TRUE(back.ReadFITS(written)) << written;
    EXPECT_EQ(pixelsOf(*g->File), before) << "the window's pixels are bit-identical";
    EXPECT_EQ(g->History->canUndo, undoBefore) << "a save is no command to undo";
    const std::vector<float> read = pixelsOf(back);
    ASSERT_EQ(read.size(), before.size());
    // Float files hold the pixels as they are; integer files within half a
    // step of their scale (the range over the type's stored values).
    const double steps[] = {255.0, 65535.0, 65535.0, 4294967295.0};
    const double tolerance = c.dataType == 4 ? 0.0 : (before.back() - before.front()) / steps[c.dataType] * 0.5001 + 1e-7;
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_NEAR(read[i], before[i], tolerance) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(PixelTypes, FitsSaveKeepsTheWindow, ::testing::ValuesIn(kFitsSaves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, FileSaveWritesTheWindowsOwnFileOrFollowsTheWrittenName) {
    QTemporaryDir dir;
    struct Case {
        const char* opened;
        const char* written;
    } cases[] = {{"m31.fit", "m31.fit"},     {"m31.fits", "m31.fits"}, {"m31.fts", "m31.fts"},
                 {"m31.fits.gz", "m31.fits.gz"}, {"m31", "m31.fit"}};
    for (const Case& c : cases) {
        const std::string opened = (dir.path() + "/" + c.opened).toStdString();
        TMDIChild* g = grayWindow(opened, 8, 6);
        form->MdiArea->setActiveSubWindow(g);
        g->SetModified(true);
        form->Action("FileSave")->trigger();
        const std::string written = (dir.path() + "/" + c.written).toStdString();
        EXPECT_TRUE(QFile::exists(QString::fromStdString(written))) << c.opened;
        EXPECT_FALSE(g->Modified()) << c.opened;
        EXPECT_EQ(g->FileName, written) << c.opened << ": the window points at the file that holds its image";
        EXPECT_EQ(g->windowTitle(), QString(c.written)) << c.opened;
        EXPECT_EQ(g->File->header->GetString("FILENAME", ""), written) << c.opened;
        g->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A picture window writes its own kind; "a.jpeg" becomes "a.jpg".
    TMDIChild* c = colorWindow((dir.path() + "/a.jpeg").toStdString());
    c->ImageType = dtJPEG;
    form->MdiArea->setActiveSubWindow(c);
    c->SetModified(true);
    form->Action("FileSave")->trigger();
    EXPECT_EQ(c->FileName, (dir.path() + "/a.jpg").toStdString());
    EXPECT_TRUE(QFile::exists(dir.path() + "/a.jpg"));
    EXPECT_FALSE(c->Modified());
}

TEST_F(MainWindowTest, EditCommandsRefuseAnEmptySelectionBeforeTheSnapshot) {
    for (const char* action : {"EditCrop", "EditCut", "EditCopy"}) {
        TMDIChild* g = grayWindow("/data/empty.fit", 40, 30);
        form->MdiArea->setActiveSubWindow(g);
        idle();
        g->Selection = TRect{5, 5, 5, 20}; // a drag of zero width
        MessageService::TestHook hook;
        form->Action(action)->trigger();
        ASSERT_EQ(hook.shown().size(), 1u) << action;
        EXPECT_EQ(hook.shown()[0].text, "The selection is empty.") << action;
        EXPECT_FALSE(g->History->canUndo) << action << ": Undo stays as it was";
        EXPECT_EQ(g->File->data->Width(), 40) << action;
        g->SetModified(false);
        g->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MainWindowTest, WindowMenuListsEveryWindowWithTheActiveOneChecked) {
    TMDIChild* a = grayWindow("/data/wa.fit");
    grayWindow("/data/wb.fit");
    form->MdiArea->setActiveSubWindow(a);
    form->Action("WindowDuplicate")->trigger();
    TMDIChild* d = colorWindow("/data/wd.png");
    auto* menu = form->findChild<QMenu*>("WindowMenu");
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QStringList listed;
    QString checked;
    for (QAction* act : menu->actions()) {
        if (!act->text().startsWith('&') || !act->isCheckable()) continue;
        listed << act->text();
        if (act->isChecked()) checked = act->text();
    }
    EXPECT_EQ(listed, QStringList({"&1 wa.fit", "&2 wb.fit", "&3 wa.fit:1", "&4 wd.png"}));
    EXPECT_EQ(checked, "&4 " + d->windowTitle());
}

TEST_F(MainWindowTest, TheProgramAndItsImageWindowsShowTheProgramsIcon) {
    const QImage own = ProgramIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(own.isNull()) << "the icon is compiled in";
    EXPECT_EQ(form->windowIcon().pixmap(32, 32).toImage(), own);
    TMDIChild* g = grayWindow("/data/icon.fit");
    EXPECT_EQ(g->windowIcon().pixmap(32, 32).toImage(), own);
}

TEST_F(MainWindowTest, AFreshStartShowsTheWholeToolbarRowCentred) {
    // The fixture's form starts without stored placement (the test's own
    // settings folder).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int toolbars = form->StandardToolbar->sizeHint().width() + form->EditToolbar->sizeHint().width();
    EXPECT_GE(form->width(), std::min(toolbars, screen.width()));
    EXPECT_GE(form->width(), std::min(screen.width() * 2 / 3, screen.width()));
    EXPECT_LE(std::abs(form->frameGeometry().center().x() - screen.center().x()), 8);
}

TEST_F(MainWindowTest, AMaximisedWindowStaysMaximisedWhenItsImageShrinks) {
    TMDIChild* g = grayWindow("/data/max.fit", 300, 200);
    TMDIChild* other = grayWindow("/data/other.fit", 100, 80);
    form->MdiArea->setActiveSubWindow(g);
    g->showMaximized();
    QApplication::processEvents();
    const QSize full = g->size();
    g->Selection = TRect{10, 10, 60, 40};
    form->Action("EditCrop")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(g->isMaximized());
    EXPECT_EQ(g->size(), full) << "the window still covers the other windows' frames";
    EXPECT_EQ(g->Image->size(), g->widget()->size());
    EXPECT_EQ(g->ImageSize(), QSize(50, 30));
    other->SetModified(false);
}

TEST_F(MainWindowTest, FramesOpenedTogetherEachTakeTheirOwnCascadePlace) {
    // Frames larger than the workspace used to be capped to it and so all
    // land on the first place, only the last one visible.
    form->resize(1000, 700);
    QApplication::processEvents();
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 8; ++i) {
        CCDFile doc;
        doc.InitMinimalHeader("light", 900, 900);
        doc.UpdateHeader(false);
        const QString name = dir.filePath(QStringLiteral("light%1.fit").arg(i + 1));
        ASSERT_TRUE(doc.WriteFITS(name.toStdString(), PixelTypeFloat));
        files << name;
    }
    form->OpenFiles(files);
    const QList<TMDIChild*> windows = form->Children();
    ASSERT_EQ(windows.size(), 8);
    const QRect area(QPoint(0, 0), form->MdiArea->viewport()->size());
    for (int i = 0; i < windows.size(); ++i) {
        const QRect g = windows[i]->geometry();
        EXPECT_TRUE(area.contains(g)) << "window " << i << " at " << g.x() << "," << g.y() << " " << g.width()
                                      << "x" << g.height();
        if (i > 0) {
            const QPoint step = g.topLeft() - windows[i - 1]->geometry().topLeft();
            EXPECT_TRUE(step.x() > 0 && step.x() == step.y()) << "window " << i << " steps down and right, by "
                                                            << step.x() << "," << step.y();
        }
        EXPECT_GE(2 * g.height(), area.height()) << "window " << i << " is no sliver";
    }
}

TEST_F(MainWindowTest, ASmallImagesWindowShowsItWholeUnderItsWholeCaption) {
    struct Case {
        const char* name;
        int w, h;
    };
    const Case cases[] = {
        {"/data/efz2_v_180s_0007.fit", 128, 128},
        {"/data/m256.fit", 256, 256},
        {"/data/narrow-and-tall-frame.fit", 40, 300},
    };
    for (const Case& k : cases) {
        auto doc = std::make_unique<CCDFile>();
        doc->InitMinimalHeader(k.name, k.w, k.h);
        doc->UpdateHeader(false);
        auto* c = new TMDIChild(form, std::move(doc), nullptr, dtFITS, false);
        // Shown smaller first, as the frame lays a new window out: bars that
        // come up then must not stay.
        c->Image->setZoom(100);
        form->AddChild(c);
        c->RefreshImage(true);
        c->FileName = k.name;
        c->Notify(ieFileOpened, 0, 0);
        QApplication::processEvents();
        EXPECT_GE(c->Image->viewport()->width(), k.w) << k.name;
        EXPECT_EQ(c->Image->viewport()->height(), k.h) << k.name;
        EXPECT_FALSE(c->Image->horizontalScrollBar()->isVisible()) << k.name;
        EXPECT_FALSE(c->Image->verticalScrollBar()->isVisible()) << k.name;
        // The room the style leaves the caption between the title buttons.
        QStyleOptionTitleBar bar;
        bar.initFrom(c);
        bar.text = c->windowTitle();
        bar.titleBarFlags = c->windowFlags();
        bar.titleBarState = Qt::WindowActive;
        bar.subControls = QStyle::SC_All;
        bar.rect = QRect(0, 0, c->width(), c->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, c));
        const QRect label = c->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, c);
        QFont bold = c->font();
        bold.setBold(true);
        EXPECT_GE(label.width(), QFontMetrics(bold).horizontalAdvance(c->windowTitle())) << k.name;
    }
}

TEST_F(MainWindowTest, AModalDialogOpensAboveTheStayOnTopToolWindows) {
    TMDIChild* g = grayWindow("/data/copy.fit");
    QWidget tool(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    tool.show();
    ModalService::TestHook modal;
    bool above = false;
    modal.queue([&](QDialog* d) {
        above = d->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        return int(QDialog::Rejected);
    });
    form->Action("FileSaveCopyAs")->trigger();
    ASSERT_EQ(modal.shownCount(), 1);
    EXPECT_TRUE(above) << "Save Copy As is kept above the tool window";
    EXPECT_FALSE(g->Modified());
}

TEST_F(MainWindowTest, EveryToolbarActionShowsItsOwnPictogram) {
    QList<QImage> seen;
    QStringList names;
    for (QToolBar* bar : {form->StandardToolbar, form->EditToolbar})
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) continue;
            QIcon icon = a->icon();
            if (QWidget* w = bar->widgetForAction(a))
                if (auto* b = qobject_cast<QToolButton*>(w)) icon = b->icon();
            ASSERT_FALSE(icon.isNull()) << a->objectName().toStdString() << " " << a->text().toStdString();
            const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
            int inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 128;
            EXPECT_GT(inked, 40) << "legible at the toolbar's size: " << a->text().toStdString();
            for (int i = 0; i < seen.size(); ++i)
                EXPECT_NE(seen[i], image) << a->text().toStdString() << " looks like " << names[i].toStdString();
            seen << image;
            names << a->text();
        }
    EXPECT_GE(seen.size(), 20);
}
