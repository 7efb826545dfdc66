// The Calibrate and Combine dialogs, driven as a user drives them.
#include "MultiImageFixture.h"

#include "CCDHistory.h"
#include "Calibrate.h"
#include "Combine.h"
#include "FileDialogService.h"
#include "MessageService.h"
#include "ModalService.h"
#include "PreviewPane.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <cfloat>
#include <vector>

namespace {

class CalibrateTest : public MultiImageWindows {
protected:
    // Writes a w x h constant frame as FITS and returns its path.
    std::string frameFile(const char* name, float v, int w = 8, int h = 6) {
        CCDFile doc;
        doc.InitMinimalHeader(name, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) doc.data->SetPixel(x, y, v);
        doc.UpdateHeader(false);
        const std::string path = dir.filePath(name).toStdString();
        EXPECT_TRUE(doc.WriteFITS(path, PixelTypeFloat));
        return path;
    }
    // Opens the dialog through its action and ticks the named lines.
    TCalibrateDlg* openWith(const std::vector<int>& ticked) {
        ModalService::TestHook modal;
        form->Action("MultipleImageCalibrate")->trigger();
        TCalibrateDlg* dlg = CalibrateDlg();
        EXPECT_NE(dlg, nullptr);
        for (int i : ticked) dlg->CalibrationImageList->item(i)->setCheckState(Qt::Checked);
        return dlg;
    }
    QTemporaryDir dir;
};

class CombineTest : public MultiImageWindows {};

} // namespace

TEST_F(CalibrateTest, ListsTheGrayWindowsAndWarnsWithoutATick) {
    constantWindow("/data/a.fit", 100);
    constantWindow("/data/b.fit", 100);
    TCalibrateDlg* dlg = openWith({});
    ASSERT_EQ(dlg->CalibrationImageList->count(), 2);
    EXPECT_EQ(dlg->CalibrationImageList->item(0)->text(), "/data/a.fit") << "lines carry the file name";
    EXPECT_EQ(dlg->CalibrationImageList->item(0)->checkState(), Qt::Unchecked);
    MessageService::TestHook boxes;
    dlg->ApplyBtn->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "No images were selected for calibration.");
    EXPECT_EQ(boxes.shown()[0].caption, "Warning");
    EXPECT_EQ(boxes.shown()[0].icon, MessageService::Icon::Warning);

    ModalService::TestHook modal;
    form->Action("MultipleImageCalibrate")->trigger();
    EXPECT_EQ(CalibrateDlg(), dlg) << "the dialog is kept for the session";
}

TEST_F(CalibrateTest, CalibratesEveryTickedImageWithItsOwnSnapshot) {
    TMDIChild* a = constantWindow("a.fit", 100);
    TMDIChild* b = constantWindow("b.fit", 60);
    TMDIChild* c = constantWindow("c.fit", 80);
    TCalibrateDlg* dlg = openWith({0, 2});
    dlg->BiasFrame->setEditText(QString::fromStdString(frameFile("bias.fit", 30)));
    dlg->DarkFrame->setEditText(QString::fromStdString(frameFile("dark.fit", 20)));
    MessageService::TestHook boxes;
    dlg->ApplyBtn->click();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FLOAT_EQ(a->File->data->GetPixel(1, 1), 50.0f);
    EXPECT_FLOAT_EQ(b->File->data->GetPixel(1, 1), 60.0f) << "not ticked";
    EXPECT_FLOAT_EQ(c->File->data->GetPixel(1, 1), 30.0f);
    for (TMDIChild* w : {a, c}) {
        EXPECT_TRUE(w->History->canUndo);
        EXPECT_EQ(w->History->undoCaption, "Calibration");
        EXPECT_TRUE(w->Modified());
    }
    EXPECT_FALSE(b->History->canUndo);
    EXPECT_EQ(dlg->BiasFrame->itemText(0), dlg->BiasFrame->currentText()) << "a used name joins the history";

    c->Undo();
    EXPECT_FLOAT_EQ(c->File->data->GetPixel(1, 1), 80.0f);

    dlg->ResetBtn->click();
    for (QComboBox* box : {dlg->BiasFrame, dlg->DarkFrame, dlg->FlatFrame}) EXPECT_TRUE(box->currentText().isEmpty());
}

TEST_F(CalibrateTest, BadFramesChangeNoImage) {
    struct Case {
        const char* name;
        bool unreadable;
        QString message;
    };
    TMDIChild* a = constantWindow("a.fit", 100, 8, 6);
    TMDIChild* b = constantWindow("b.fit", 100, 9, 6);
    const std::string good = frameFile("bias.fit", 30, 8, 6);
    const std::string missing = dir.filePath("none.fit").toStdString();
    const Case cases[] = {
        {"unreadable frame", true, "Cannot read calibration frame " + QString::fromStdString(missing) + "."},
        {"frame matching only the first image", false,
         "Images must be same width and height. " + QString::fromStdString(good) + " is 8 x 6, b.fit is 9 x 6."},
    };
    for (const Case& c : cases) {
        TCalibrateDlg* dlg = openWith({0, 1});
        dlg->BiasFrame->setEditText(QString::fromStdString(good));
        dlg->FlatFrame->setEditText(QString::fromStdString(c.unreadable ? missing : good));
        MessageService::TestHook boxes;
        dlg->ApplyBtn->click();
        ASSERT_EQ(boxes.shown().size(), 1u) << c.name;
        EXPECT_EQ(boxes.shown()[0].text, c.message) << c.name;
        EXPECT_EQ(boxes.shown()[0].caption, "Error") << c.name;
        for (TMDIChild* w : {a, b}) {
            EXPECT_FLOAT_EQ(w->File->data->GetPixel(0, 0), 100.0f) << c.name;
            EXPECT_FALSE(w->History->canUndo) << c.name << ": no snapshot";
        }
    }
}

TEST_F(CalibrateTest, FileButtonsAskForTheFrame) {
    constantWindow("a.fit", 1);
    TCalibrateDlg* dlg = openWith({});
    struct Case {
        QToolButton* button;
        QComboBox* box;
        const char* caption;
    } cases[] = {{dlg->BiasFileBtn, dlg->BiasFrame, "Open Bias Frame"},
                 {dlg->DarkFileBtn, dlg->DarkFrame, "Open Dark Frame"},
                 {dlg->FlatFileBtn, dlg->FlatFrame, "Open Flat Frame"}};
    for (const Case& c : cases) {
        FileDialogService::TestHook files;
        files.queueFiles({"/frames/x.fit"});
        c.button->click();
        ASSERT_EQ(files.requests().size(), 1u);
        EXPECT_EQ(files.requests()[0].caption, c.caption);
        EXPECT_EQ(files.requests()[0].filters,
                  QStringList{"CCD Image File (*.255 *.237 *.st? *.fits *.fts *.fit *.gz)"});
        EXPECT_EQ(c.box->currentText(), "/frames/x.fit");
        files.queueCancel();
        c.button->click();
        EXPECT_EQ(c.box->currentText(), "/frames/x.fit") << "cancel keeps the name";
    }
}

TEST_F(CombineTest, RefusesWithoutMasterOrImages) {
    struct Case {
        const char* name;
        int windows;
        bool selectAll;
        const char* message;
    } cases[] = {
        {"no gray image open", 0, false, "Master image not selected."},
        {"nothing selected", 2, false, "Two or more images must be selected."},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.windows; ++i) constantWindow("w" + std::to_string(i) + ".fit", 1);
        TCombineDlg dlg(form);
        dlg.FormShow();
        if (c.selectAll) dlg.Preview->SelectAll();
        MessageService::TestHook boxes;
        dlg.ApplyBtn->click();
        ASSERT_EQ(boxes.shown().size(), 1u) << c.name;
        EXPECT_EQ(boxes.shown()[0].text, c.message) << c.name;
        EXPECT_EQ(boxes.shown()[0].caption, "Error") << c.name;
    }
}

TEST_F(CombineTest, MasterSelectedAloneIsNotEnough) {
    constantWindow("a.fit", 1);
    constantWindow("b.fit", 1);
    TCombineDlg dlg(form);
    dlg.FormShow();
    dlg.Preview->SetSelected(0, true); // the master, "a.fit"
    MessageService::TestHook boxes;
    dlg.ApplyBtn->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Two or more images must be selected.");
}

TEST_F(CombineTest, IntoANewWindowThatHasNoFileName) {
    TMDIChild* b = constantWindow("/img/b.fit", 4);
    TMDIChild* m = constantWindow("/img/a.fit", 10);
    TMDIChild* c = constantWindow("/img/c.fit", 6);
    TCombineDlg dlg(form);
    dlg.FormShow();
    ASSERT_EQ(dlg.MasterImage->count(), 3);
    EXPECT_EQ(dlg.MasterImage->itemText(0), "a.fit") << "sorted by caption";
    EXPECT_EQ(dlg.Preview->Windows()[0], m) << "the preview lists the same order";
    dlg.Preview->SelectAll(); // the master's own flag is passed over
    const int before = static_cast<int>(form->Children().size());
    MessageService::TestHook boxes;
    dlg.ApplyBtn->click();
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(static_cast<int>(form->Children().size()), before + 1);
    TMDIChild* out = dlg.LastTarget();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out, m);
    EXPECT_FLOAT_EQ(out->File->data->GetPixel(2, 2), 20.0f);
    EXPECT_FLOAT_EQ(m->File->data->GetPixel(2, 2), 10.0f) << "the master keeps its pixels";
    EXPECT_FALSE(m->History->canUndo) << "and its history";
    EXPECT_TRUE(out->FileName.empty()) << "Save goes through Save As";
    EXPECT_FALSE(out->windowTitle().isEmpty());
    EXPECT_TRUE(out->Modified());
    EXPECT_EQ(out->ImageType, m->ImageType);
    (void)b;
    (void)c;
}

TEST_F(CombineTest, IntoTheMasterWithASnapshot) {
    TMDIChild* m = constantWindow("a.fit", 10);
    constantWindow("b.fit", 4);
    constantWindow("c.fit", 6);
    struct Case {
        int op;
        float expected;
    } cases[] = {{0, 20.0f}, {1, FLT_MIN}, {2, 240.0f}, {3, float(10.0 / 24.0)}, {4, float(20.0 / 3.0)}, {5, 6.0f}};
    for (const Case& c : cases) {
        TCombineDlg dlg(form);
        dlg.FormShow();
        dlg.Preview->SetSelected(1, true);
        dlg.Preview->SetSelected(2, true);
        dlg.CreateNewImage->setChecked(false);
        dlg.Operation->setCurrentIndex(c.op);
        const int windows = static_cast<int>(form->Children().size());
        dlg.ApplyBtn->click();
        EXPECT_EQ(static_cast<int>(form->Children().size()), windows);
        EXPECT_EQ(dlg.LastTarget(), m);
        EXPECT_FLOAT_EQ(m->File->data->GetPixel(0, 0), c.expected) << dlg.Operation->currentText().toStdString();
        EXPECT_EQ(m->History->undoCaption, "Combine");
        m->Undo();
        EXPECT_FLOAT_EQ(m->File->data->GetPixel(0, 0), 10.0f);
    }
}

// The listeners hear of the result before the window redraws it: at the
// event the window still shows the picture it had.
TEST_F(CombineTest, ListenersAreToldBeforeTheRedraw) {
    struct Listener : TToolFormBase {
        QWidget w;
        std::vector<std::pair<ImageEvent_t, QImage>> seen;
        void ImageNotify(ImageEvent_t e) override {
            if (e.Code == ieImageChanged || e.Code == ieNewImage) seen.emplace_back(e, e.Child->Picture().copy());
        }
        QWidget* FormWidget() override { return &w; }
    };
    for (bool newWindow : {false, true}) {
        TMDIChild* m = grayWindow("a.fit", 16, 12, [](int x, int) { return float(x); });
        grayWindow("b.fit", 16, 12, [](int, int y) { return float(40 * y); });
        const QImage shownBefore = m->Picture().copy();
        Listener listener;
        form->RegisterToolForm(&listener, ieImageChanged | ieNewImage);
        TCombineDlg dlg(form);
        dlg.FormShow();
        dlg.Preview->SelectAll();
        dlg.CreateNewImage->setChecked(newWindow);
        dlg.ApplyBtn->click();
        form->RegisterToolForm(&listener, 0);
        ASSERT_FALSE(listener.seen.empty()) << newWindow;
        const auto& [event, shownThen] = listener.seen.front();
        EXPECT_EQ(event.Code, newWindow ? ieNewImage : ieImageChanged);
        EXPECT_EQ(event.Child, dlg.LastTarget());
        EXPECT_EQ(shownThen, shownBefore) << (newWindow ? "new window" : "master") << ": not yet redrawn";
        EXPECT_NE(dlg.LastTarget()->Picture(), shownBefore) << "redrawn afterwards";
        for (TMDIChild* c : form->Children()) c->SetModified(false);
        form->CloseAllChildren();
        QApplication::processEvents();
    }
}

TEST_F(CombineTest, ImagesOfAnotherSizeTakePart) {
    TMDIChild* m = constantWindow("a.fit", 10, 4, 4);
    constantWindow("b.fit", 4, 3, 2);
    TCombineDlg dlg(form);
    dlg.FormShow();
    dlg.Preview->SetSelected(1, true);
    MessageService::TestHook boxes;
    dlg.ApplyBtn->click();
    EXPECT_TRUE(boxes.shown().empty());
    TMDIChild* out = dlg.LastTarget();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out, m);
    EXPECT_FLOAT_EQ(out->File->data->GetPixel(2, 1), 14.0f) << "inside the smaller image";
    EXPECT_FLOAT_EQ(out->File->data->GetPixel(3, 1), 10.0f) << "beyond it the image gives 0.0";
    EXPECT_FLOAT_EQ(out->File->data->GetPixel(0, 3), 10.0f);
}

TEST_F(CombineTest, AFailedCombineLeavesNoWindowBehind) {
    TMDIChild* m = constantWindow("a.fit", 10);
    TMDIChild* b = constantWindow("b.fit", 4);
    TCombineDlg dlg(form);
    dlg.FormShow();
    dlg.Preview->SetSelected(1, true);
    // An image whose pixels are gone makes the engine refuse.
    b->File->data->image.reset();
    const int windows = static_cast<int>(form->Children().size());
    MessageService::TestHook boxes;
    dlg.ApplyBtn->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_EQ(static_cast<int>(form->Children().size()), windows) << "no stray window";
    EXPECT_EQ(dlg.LastTarget(), nullptr);
    EXPECT_FLOAT_EQ(m->File->data->GetPixel(0, 0), 10.0f);
}

TEST_F(CombineTest, OpensFromItsAction) {
    constantWindow("a.fit", 10);
    constantWindow("b.fit", 4);
    ModalService::TestHook modal;
    QString title;
    int masters = -1;
    modal.queue([&](QDialog* d) {
        auto* dlg = qobject_cast<TCombineDlg*>(d);
        title = dlg->windowTitle();
        masters = dlg->MasterImage->count();
        dlg->Preview->SetSelected(1, true);
        dlg->ApplyBtn->click();
        return int(QDialog::Rejected);
    });
    form->Action("MultipleImageCombine")->trigger();
    EXPECT_EQ(modal.shownCount(), 1);
    EXPECT_EQ(title, "Combine");
    EXPECT_EQ(masters, 2);
    EXPECT_EQ(form->Children().size(), 3) << "the new combined window";
}
