// View > Preferences and Help > About.
#include "Commands.h"
#include "Main.h"
#include "ModalService.h"
#include "Preferences.h"
#include "Settings.h"
#include "about.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TMainForm();
        InstallCommands(*form);
        form->show();
        QApplication::processEvents();
        form->UpdateActions();
    }
    void TearDown() override {
        form->close();
        delete form;
    }
    // Plays the user on the next preferences dialog.
    void answer(std::function<void(TPreferencesDlg*)> play) {
        hook.queue([play](QDialog* d) {
            auto* dlg = qobject_cast<TPreferencesDlg*>(d);
            EXPECT_NE(dlg, nullptr);
            if (!dlg) return int(QDialog::Rejected);
            dlg->show(); // the show handler fills the controls
            play(dlg);
            dlg->hide();
            return dlg->result();
        });
    }

    TMainForm* form = nullptr;
    ModalService::TestHook hook;
};

TEST_F(PreferencesTest, PagesControlsAndLimitsAreThoseOfTheDialog) {
    answer([](TPreferencesDlg* d) {
        EXPECT_EQ(d->windowTitle(), "Preferences");
        ASSERT_EQ(d->Options->count(), 5);
        const char* pages[5] = {"Display", "Tools", "FITS", "SBIG", "E-mail"};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(d->Options->tabText(i), pages[i]);
        EXPECT_EQ(d->Options->currentIndex(), 0);
        EXPECT_EQ(d->DisplayColorPalette->count(), 23);
        EXPECT_EQ(d->DisplayColorPalette->itemText(22), "Cardiac");
        EXPECT_EQ(d->DisplayStretch->count(), 7);
        EXPECT_EQ(d->FitsOriginEdit->maxLength(), 67);
        EXPECT_EQ(d->SbigNoteEdit->maxLength(), 64);
        EXPECT_TRUE(d->SbigUser1Edit->isReadOnly());
        EXPECT_TRUE(d->SbigUser1Edit->text().startsWith("Processed with Vexi Image"));
        d->Options->setCurrentIndex(3);
        QApplication::processEvents();
        EXPECT_GT(d->SbigUser1Edit->width(),
                  d->SbigUser1Edit->fontMetrics().horizontalAdvance(d->SbigUser1Edit->text()))
            << "the note is shown whole";
        d->Options->setCurrentIndex(0);
        d->CancelBtn->click();
    });
    form->Action("ViewPreferences")->trigger();
    EXPECT_EQ(hook.shownCount(), 1);
}

TEST_F(PreferencesTest, OkStoresEveryControlAndCancelNone) {
    const TSettings before = form->Settings;
    answer([](TPreferencesDlg* d) {
        d->DisplayColorPalette->setCurrentIndex(5);
        d->FitsObserverEdit->setText("Changed");
        d->CancelBtn->click();
    });
    form->Action("ViewPreferences")->trigger();
    EXPECT_EQ(form->Settings.DisplayColorPalette, before.DisplayColorPalette);
    EXPECT_EQ(form->Settings.FITSObserver, before.FITSObserver);

    answer([](TPreferencesDlg* d) {
        d->DisplayColorPalette->setCurrentIndex(5);
        d->DisplayStretch->setCurrentIndex(6);
        d->DisplayTransferFunction[4]->setChecked(true);
        d->DisplayDithering->setChecked(true);
        d->StartupStatistics->setChecked(true);
        d->StartupMagnifier->setChecked(true);
        d->FitsObserverEdit->setText("M. Observer");
        d->SbigNoteEdit->setText("clear night");
        d->EmailHostEdit->setText("smtp.example.org");
        d->EmailBCCEdit->setText("log@example.org");
        d->OKBtn->click();
    });
    form->Action("ViewPreferences")->trigger();
    const TSettings& s = form->Settings;
    EXPECT_EQ(s.DisplayColorPalette, 5);
    EXPECT_EQ(s.DisplayStretch, 6);
    EXPECT_EQ(s.DisplayTransferFunction, 4);
    EXPECT_TRUE(s.DisplayDithering);
    EXPECT_TRUE(s.StartupStatistics);
    EXPECT_TRUE(s.StartupMagnifier);
    EXPECT_FALSE(s.StartupHistogram);
    EXPECT_EQ(s.FITSObserver, "M. Observer");
    EXPECT_EQ(s.SBIGNote, "clear night");
    EXPECT_EQ(s.EmailHost, "smtp.example.org");
    EXPECT_EQ(s.EmailBCC, "log@example.org");
    EXPECT_EQ(s.SBIGUser1, before.SBIGUser1);

    // The values reach the settings store when the main window closes, and
    // read back the same.
    form->close();
    TSettings reread;
    reread.LoadSettings();
    EXPECT_EQ(reread.DisplayColorPalette, 5);
    EXPECT_EQ(reread.FITSObserver, "M. Observer");
    EXPECT_EQ(reread.EmailHost, "smtp.example.org");
    EXPECT_TRUE(reread.StartupStatistics);

    // A second show starts from the stored values.
    answer([](TPreferencesDlg* d) {
        EXPECT_EQ(d->DisplayColorPalette->currentIndex(), 5);
        EXPECT_TRUE(d->DisplayTransferFunction[4]->isChecked());
        EXPECT_EQ(d->SbigNoteEdit->text(), "clear night");
        d->OKBtn->click();
    });
    form->Action("ViewPreferences")->trigger();
    EXPECT_EQ(form->Settings.SBIGNote, "clear night");
}

TEST_F(PreferencesTest, AboutShowsTheVersionBlock) {
    hook.queue([](QDialog* d) {
        auto* box = qobject_cast<TAboutBox*>(d);
        EXPECT_NE(box, nullptr);
        if (!box) return int(QDialog::Rejected);
        EXPECT_EQ(box->windowTitle(), "About");
        EXPECT_EQ(box->ProductName->text(), "Vexi Image");
        EXPECT_EQ(box->CompanyName->text(), "Morvane");
        EXPECT_EQ(box->Version->text(), QString("Version ") + VersionInfo::FileVersion);
        EXPECT_TRUE(box->OvcURL3->text().contains(TAboutBox::HomePage));
        EXPECT_TRUE(box->OvcURL3->openExternalLinks());
        box->OKButton->click();
        return box->result();
    });
    form->Action("HelpAbout")->trigger();
    EXPECT_EQ(hook.shownCount(), 1);
}

} // namespace

namespace {

TEST_F(PreferencesTest, StartupPreferencesOpenTheirToolWindows) {
    form->Settings.StartupStatistics = true;
    form->Settings.StartupSurfacePlot = true;
    OpenStartupWindows(*form);
    QApplication::processEvents();
    QStringList shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != form) shown << w->objectName();
    shown.sort();
    EXPECT_EQ(shown, QStringList({"StatisticsDlg", "SurfaceDlg"}));
}

} // namespace
