// What every processing dialog shares: it stays above the image windows, it
// has a help button, and a command that failed leaves it open.
#include "CommandFixture.h"

#include "Align.h"
#include "BlendDlg.h"
#include "Blink.h"
#include "Border.h"
#include "Calibrate.h"
#include "ColorBrightnessDlg.h"
#include "ColorCurvesDlg.h"
#include "ColorHLSDlg.h"
#include "ColorHistogramDlg.h"
#include "Combine.h"
#include "CombineColorDlg.h"
#include "DDPDlg.h"
#include "ExpressionsDlg.h"
#include "FilterCCDDlg.h"
#include "FilterRGBDlg.h"
#include "ModalService.h"
#include "PixelMath.h"
#include "Repair.h"
#include "Resize.h"
#include "Rotate.h"
#include "Shift.h"
#include "Stretch.h"
#include "Threshold.h"
#include "UnsharpMaskDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QDialog>
#include <QPushButton>

#include <functional>
#include <memory>

namespace {

template <class Dlg> std::function<std::unique_ptr<QDialog>(QWidget*)> make() {
    return [](QWidget* owner) { return std::unique_ptr<QDialog>(new Dlg(owner)); };
}

TEST_F(CommandTest, EveryProcessingDialogStaysOnTopAndHasHelp) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>(QWidget*)> make;
    } dialogs[] = {
        {"Align", make<TAlignDlg>()},           {"Blend", make<TBlendDlg>()},
        {"Blink", make<TBlinkDlg>()},           {"Border", make<TBorderDlg>()},
        {"Calibrate", make<TCalibrateDlg>()},   {"Brightness", make<TColorBrightnessDlg>()},
        {"Curves", make<TColorCurvesDlg>()},    {"HLS", make<TColorHLSDlg>()},
        {"Levels", make<TColorHistogramDlg>()}, {"Combine", make<TCombineDlg>()},
        {"Combine Colors", make<TCombineColorDlg>()}, {"DDP", make<TDDPDlg>()},
        {"Expressions", make<TExpressionsDlg>()}, {"Gray filter", make<TFilterCCDDlg>()},
        {"Colour filter", make<TFilterRGBDlg>()}, {"Pixel Math", make<TPixelMathDlg>()},
        {"Repair", make<TRepairDlg>()},         {"Resize", make<TResizeDlg>()},
        {"Rotate", make<TRotateDlg>()},         {"Shift", make<TShiftDlg>()},
        {"Stretch", make<TStretchDlg>()},       {"Threshold", make<TThresholdDlg>()},
        {"Unsharp Mask", make<TUnsharpMaskDlg>()},
    };
    for (const auto& d : dialogs) {
        std::unique_ptr<QDialog> dlg = d.make(form);
        EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint) << d.name;
        EXPECT_NE(dlg->findChild<QAbstractButton*>("HelpBtn"), nullptr) << d.name;
    }
}

// The engine cannot run (the window's pixels are gone): the "Error" box
// shows and the dialog stays open for another try.
TEST_F(CommandTest, AFailedCommandLeavesItsDialogOpen) {
    const struct {
        const char* action;
        bool gray;
    } cases[] = {{"ProcessUnsharpMask", true}, {"ProcessUnsharpMask", false}, {"ProcessDDP", true},
                 {"ColorHLS", false},           {"ColorBrightness", false},   {"ColorCurves", false},
                 {"ColorHistogram", false}};
    for (const auto& c : cases) {
        TMDIChild* w = c.gray ? grayWindow() : colorWindow();
        form->UpdateActions();
        ModalService::TestHook modal;
        MessageService::TestHook boxes;
        bool openAfterFailure = false;
        modal.queue([&](QDialog* d) {
            d->show();
            if (c.gray)
                w->File->data->image.reset();
            else
                w->Picture() = QImage();
            d->findChild<QPushButton*>("OkBtn")->click();
            openAfterFailure = d->isVisible() && d->result() != QDialog::Accepted;
            d->hide();
            return int(QDialog::Rejected);
        });
        form->Action(c.action)->trigger();
        ASSERT_EQ(modal.shownCount(), 1) << c.action;
        EXPECT_TRUE(openAfterFailure) << c.action << (c.gray ? " gray" : " colour");
        ASSERT_EQ(boxes.shown().size(), 1u) << c.action;
        EXPECT_EQ(boxes.shown()[0].caption, "Error") << c.action;
        w->SetModified(false);
        w->close();
        QApplication::processEvents();
    }
}

// The image lists name the windows in window order, the one on top first,
// not in the order they were opened.
TEST_F(CommandTest, ImageListsAreInWindowOrderFrontFirst) {
    TMDIChild* a = grayWindow(20, 10, "a.fit");
    grayWindow(20, 10, "b.fit");
    grayWindow(20, 10, "c.fit");
    form->MdiArea->setActiveSubWindow(a);
    QApplication::processEvents();
    const QStringList expected{"a.fit", "c.fit", "b.fit"};
    auto combo = [](const QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    };
    auto list = [](const QListWidget* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->item(i)->text();
        return out;
    };
    const struct {
        const char* dialog;
        std::function<QStringList()> listed;
    } cases[] = {
        {"Repair",
         [&] {
             TRepairDlg d(form);
             d.RefreshBtnClick();
             return list(d.ImageListBox);
         }},
        {"Blink",
         [&] {
             TBlinkDlg d(form);
             d.SortBy->setCurrentIndex(1); // file times: all equal here, so the order is the list's own
             d.FormShow();
             return list(d.ImageListBox);
         }},
        {"Blend",
         [&] {
             TBlendDlg d(form);
             d.FormShow();
             return combo(d.Image1);
         }},
        {"Combine Colors",
         [&] {
             TCombineColorDlg d(form);
             d.FormShow();
             return combo(d.Image1);
         }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.listed(), expected) << c.dialog;
}

} // namespace
