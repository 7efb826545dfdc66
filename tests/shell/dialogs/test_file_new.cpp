// File > New as a user drives it: kinds, copies, fill, noise and the size limit.
#include "CCDFile.h"
#include "CCDHeader.h"
#include "ChildWin.h"
#include "Commands.h"
#include "FileNewDlg.h"
#include "Main.h"
#include "MessageService.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

class FileNewTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TMainForm();
        InstallCommands(*form);
        form->show();
        QApplication::processEvents();
        form->UpdateActions();
        form->Action("FileNew")->trigger();
        ASSERT_NE(FileNewDlg, nullptr);
        dlg = FileNewDlg;
    }
    void TearDown() override {
        for (TMDIChild* c : form->Children()) c->SetModified(false);
        form->close();
        delete form;
        QApplication::processEvents();
    }
    float pixel(TMDIChild* c, int x, int y) const { return c->File->data->GetPixel(x, y); }

    TMainForm* form = nullptr;
    TFileNewDlg* dlg = nullptr;
};

TEST_F(FileNewTest, StartValuesMakeOneZeroFitsWindowFlaggedAsChanged) {
    EXPECT_EQ(dlg->windowTitle(), "New Image");
    EXPECT_EQ(dlg->NewImageWidth->value(), 512);
    EXPECT_EQ(dlg->MaxValue->text(), "65535");
    // Nothing applies the noise choice before the first click.
    EXPECT_TRUE(dlg->MinValue->isEnabled());
    EXPECT_TRUE(dlg->Mean->isEnabled());
    dlg->ApplyBtn->click();
    ASSERT_EQ(form->Children().size(), 1);
    TMDIChild* c = form->Children().front();
    EXPECT_EQ(c->ImageType, 4);
    EXPECT_EQ(c->FileName, "New.fit");
    EXPECT_EQ(c->windowTitle(), "New.fit");
    EXPECT_TRUE(c->Modified());
    EXPECT_EQ(c->File->data->Width(), 512);
    EXPECT_EQ(c->File->data->Height(), 512);
    EXPECT_EQ(pixel(c, 0, 0), 0.0f);
    EXPECT_EQ(pixel(c, 511, 511), 0.0f);
    EXPECT_TRUE(dlg->isVisible()) << "Apply leaves the dialog open";
    dlg->CloseBtn->click();
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(FileNewTest, SbigCopiesGetUniqueCaptionsAndTheFullHeader) {
    dlg->NewFileTypeSbig->setChecked(true);
    dlg->ImageCount->setValue(3);
    dlg->ApplyBtn->click();
    const QList<TMDIChild*> list = form->Children();
    ASSERT_EQ(list.size(), 3);
    const QString captions[3] = {"New.st8", "New.st8:1", "New.st8:2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i]->ImageType, 7);
        EXPECT_EQ(list[i]->FileName, "New.st8");
        EXPECT_EQ(list[i]->windowTitle(), captions[i]);
        EXPECT_GE(static_cast<int>(list[i]->File->header->cards.size()), 30) << "the SBIG default header";
    }
}

TEST_F(FileNewTest, FillAndNoiseAreAppliedAndRepeatable) {
    struct Case {
        QRadioButton* noise;
        float fill;
    } cases[] = {{dlg->NoiseNone, 1000.0f}, {dlg->NoiseUniform, 0.0f}, {dlg->NoiseGaussian, 50.0f}};
    for (const Case& k : cases) {
        for (TMDIChild* c : form->Children()) {
            c->SetModified(false);
            c->close();
        }
        QApplication::processEvents();
        k.noise->click();
        dlg->Background->setText(QString::number(k.fill));
        dlg->NewImageWidth->setValue(32);
        dlg->NewImageHeight->setValue(16);
        dlg->ImageCount->setValue(2);
        dlg->ApplyBtn->click();
        const QList<TMDIChild*> list = form->Children();
        ASSERT_EQ(list.size(), 2);
        bool varies = false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(pixel(list[0], x, y), pixel(list[1], x, y)) << "copies carry identical noise";
                varies |= pixel(list[0], x, y) != pixel(list[0], 0, 0);
            }
        if (k.noise == dlg->NoiseNone) {
            EXPECT_EQ(pixel(list[0], 5, 5), 1000.0f);
            EXPECT_FALSE(varies);
        } else {
            EXPECT_TRUE(varies);
        }
    }
    // The choice enables only the fields it uses.
    dlg->NoiseUniform->click();
    EXPECT_TRUE(dlg->MinValue->isEnabled());
    EXPECT_FALSE(dlg->Mean->isEnabled());
    dlg->NoiseNone->click();
    EXPECT_FALSE(dlg->MinValue->isEnabled());
    EXPECT_FALSE(dlg->StdDev->isEnabled());
}

TEST_F(FileNewTest, SizesOutsideTheLimitMakeNoWindow) {
    struct Case {
        int w, h;
        bool made;
    } cases[] = {{0, 512, false}, {20481, 1, false}, {20480, 1, true}, {-5, 10, false}};
    for (const Case& k : cases) {
        MessageService::TestHook boxes;
        for (TMDIChild* c : form->Children()) {
            c->SetModified(false);
            c->close();
        }
        QApplication::processEvents();
        dlg->NewImageWidth->setValue(k.w);
        dlg->NewImageHeight->setValue(k.h);
        dlg->ApplyBtn->click();
        EXPECT_EQ(form->Children().size(), k.made ? 1 : 0) << k.w << "x" << k.h;
        if (!k.made) {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, "Image width or height exceeds program limits.");
        }
    }
}

TEST_F(FileNewTest, CopiesAreChosenWithTheArrowsBetweenOneAndTwentyFive) {
    dlg->ImageCount->setValue(0);
    EXPECT_EQ(dlg->ImageCount->value(), 1);
    dlg->ImageCount->setValue(30);
    EXPECT_EQ(dlg->ImageCount->value(), 25);
    auto* edit = dlg->ImageCount->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
}

} // namespace

// The fill value stays a number: a field emptied by the user gets its last
// number back when the user moves on, and an Apply with a field that holds
// no number says so and leaves no window behind.
TEST_F(FileNewTest, FieldsStayNumbersAndAFailedApplyLeavesNoWindow) {
    dlg->Background->setText(QStringLiteral("12.5"));
    dlg->Background->selectAll();
    dlg->Background->del();
    ASSERT_EQ(dlg->Background->text(), QString());
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(dlg->Background, &leave);
    EXPECT_EQ(dlg->Background->text(), QString("12.5"));

    // Exponent notation is a float's too.
    dlg->Background->setText(QStringLiteral("1.2345e-4"));
    dlg->ApplyBtn->click();
    ASSERT_EQ(form->Children().size(), 1);
    EXPECT_EQ(pixel(form->Children().front(), 0, 0), 1.2345e-4f);

    MessageService::TestHook boxes;
    for (QLineEdit* field : {dlg->Background, dlg->MinValue}) {
        dlg->NoiseUniform->setChecked(true);
        dlg->NoiseClick();
        dlg->ImageCount->setValue(2);
        field->setText(QString()); // as a program could leave it
        dlg->ApplyBtn->click();
        EXPECT_EQ(form->Children().size(), 1) << "no window from a failed Apply";
        field->setText(QStringLiteral("0"));
    }
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, QString("'' is not a valid floating point value"));
}
