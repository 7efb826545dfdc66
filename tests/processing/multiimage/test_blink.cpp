// The blink comparator on real windows: order, selection, playing and rate.
#include "Blink.h"
#include "ModalService.h"
#include "MultiImageFixture.h"
#include "ImageScrollBox.h"
#include "PreviewPane.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>

namespace {

class BlinkDialog : public MultiImageWindows {
protected:
    TMDIChild* colourWindow(const std::string& name) {
        QImage pic(16, 12, QImage::Format_BGR888);
        pic.fill(Qt::blue);
        auto doc = std::make_unique<CCDFile>();
        doc->header->AddString("FILENAME", name, "");
        auto* c = new TMDIChild(form, std::move(doc), &pic, 10, false);
        form->AddChild(c);
        c->RefreshImage(true);
        c->FileName = name;
        c->Notify(ieFileOpened, 0, 0);
        return c;
    }
    TMDIChild* dated(const std::string& name, int year, int month, int day, int hour) {
        TMDIChild* c = constantWindow(name, 1.0f);
        c->File->obsTime.year = static_cast<std::uint16_t>(year);
        c->File->obsTime.month = static_cast<std::uint16_t>(month);
        c->File->obsTime.day = static_cast<std::uint16_t>(day);
        c->File->obsTime.hour = static_cast<std::uint16_t>(hour);
        return c;
    }
    static QStringList captions(const TBlinkDlg& d) {
        QStringList out;
        for (const Blink_& b : d.Images()) out << b.window->windowTitle();
        return out;
    }
};

} // namespace

TEST_F(BlinkDialog, SortsByNameInByteOrder) {
    constantWindow("b.fit", 1);
    constantWindow("A.fit", 2);
    constantWindow("a.fit", 3);
    TBlinkDlg d(form);
    d.FormShow();
    EXPECT_EQ(captions(d), (QStringList{"A.fit", "a.fit", "b.fit"}));
    ASSERT_EQ(d.ImageListBox->count(), 3);
    EXPECT_EQ(d.ImageListBox->item(0)->text(), "A.fit");
    EXPECT_EQ(d.ImageListBox->item(0)->checkState(), Qt::Checked) << "every image starts selected";
}

TEST_F(BlinkDialog, SortsByObservationTimeWithColourWindowsFirst) {
    dated("late.fit", 2024, 3, 2, 5);
    colourWindow("c.png");
    dated("early.fit", 2024, 3, 1, 23);
    TBlinkDlg d(form);
    d.FormShow();
    d.SortBy->setCurrentIndex(2);
    EXPECT_EQ(captions(d), (QStringList{"c.png", "early.fit", "late.fit"}));
    EXPECT_EQ(d.CurrentIndex(), 0);
    EXPECT_EQ(d.ShownWindow()->windowTitle(), "c.png") << "a colour window is shown like a gray one";
}

TEST_F(BlinkDialog, FrameRateAndInterval) {
    const struct {
        int typed, rate, interval;
    } cases[] = {{1, 1, 1000}, {3, 3, 333}, {4, 4, 250}, {32, 32, 31}, {50, 32, 31}, {0, 1, 1000}, {-7, 1, 1000}};
    constantWindow("a.fit", 1);
    TBlinkDlg d(form);
    d.FormShow();
    for (const auto& c : cases) {
        d.FrameRate->setValue(c.typed);
        EXPECT_EQ(d.FrameRate->value(), c.rate) << c.typed;
        d.PlayBtnClick();
        EXPECT_EQ(d.Timer->interval(), c.interval) << c.typed;
        EXPECT_FALSE(d.BlinkRateGrp->isEnabled());
        EXPECT_FALSE(d.ImageListBox->isEnabled());
        EXPECT_FALSE(d.SortBy->isEnabled());
        d.StopBtnClick();
        EXPECT_FALSE(d.Playing());
        EXPECT_TRUE(d.SortBy->isEnabled());
    }
}

TEST_F(BlinkDialog, PlaysOnlyTheSelectedInListOrder) {
    std::vector<TMDIChild*> w;
    for (const char* n : {"1.fit", "2.fit", "3.fit", "4.fit", "5.fit"}) w.push_back(constantWindow(n, 10));
    TBlinkDlg d(form);
    d.FormShow();
    d.BitBtn2Click();
    d.ImageListBoxClick(d.ImageListBox->item(3));
    d.ImageListBoxClick(d.ImageListBox->item(1));
    EXPECT_EQ(d.ImageListBox->item(1)->checkState(), Qt::Checked) << "one click, one flip";
    EXPECT_EQ(d.ImageListBox->item(0)->checkState(), Qt::Unchecked);
    d.PlayBtnClick();
    EXPECT_EQ(d.ShownWindow(), w[0]) << "the frame shown stays until the first tick";
    QStringList played;
    for (int i = 0; i < 5; ++i) {
        d.TimerTimer();
        played << d.ShownWindow()->windowTitle();
    }
    EXPECT_EQ(played, (QStringList{"2.fit", "4.fit", "2.fit", "4.fit", "2.fit"}));
    d.Preview->Last();
    EXPECT_EQ(d.CurrentIndex(), 4) << "stepping moves the current index";
    EXPECT_EQ(d.ShownWindow()->windowTitle(), "2.fit") << "while playing the view stays with the play list";
    d.StopBtnClick();
    d.Preview->First();
    EXPECT_EQ(d.ShownWindow(), w[0]);
    for (TMDIChild* c : w) EXPECT_FALSE(c->Modified()) << "blinking changes no image";
}

// The pointer over the view belongs to the frame on screen: while playing
// and after Stop that is the play list's frame, not the list's current entry.
TEST_F(BlinkDialog, ThePointerIsReportedForTheFrameOnScreen) {
    EventRecorder listener(ieMouseMove);
    std::vector<TMDIChild*> w;
    for (const char* n : {"1.fit", "2.fit", "3.fit"}) w.push_back(constantWindow(n, 10));
    form->RegisterToolForm(&listener, ieMouseMove);
    TBlinkDlg d(form);
    d.FormShow();
    auto pointAt = [&](double x, double y) {
        listener.events.clear();
        emit d.Preview->View()->imageMouseMove(Qt::NoButton, Qt::NoModifier, x, y);
        return listener.events.empty() ? ImageEvent_t{} : listener.events.back();
    };
    EXPECT_EQ(pointAt(3.7, 2.2).Child, w[0]) << "stopped, before playing: the current entry";
    d.PlayBtnClick();
    d.TimerTimer();
    d.TimerTimer(); // 2.fit on screen
    ASSERT_EQ(d.ShownWindow(), w[1]);
    const ImageEvent_t playing = pointAt(3.7, 2.2);
    EXPECT_EQ(playing.Child, w[1]) << "while playing";
    EXPECT_EQ(playing.X, 3);
    EXPECT_EQ(playing.Y, 2);
    d.StopBtnClick();
    EXPECT_EQ(pointAt(1, 1).Child, w[1]) << "after Stop the last frame stays on screen";
    EXPECT_EQ(pointAt(-4, 1e9).Y, d.Preview->View()->picture().height() - 1) << "clipped to the picture";
    d.Preview->Last();
    EXPECT_EQ(pointAt(1, 1).Child, w[2]) << "stepping shows the entry again";
    form->RegisterToolForm(&listener, 0);
}

TEST_F(BlinkDialog, SelectButtonsAndAnEmptyPlayList) {
    constantWindow("a.fit", 1);
    constantWindow("b.fit", 2);
    TBlinkDlg d(form);
    d.FormShow();
    d.SelectBtnClick();
    EXPECT_FALSE(d.Images()[0].selected);
    d.BitBtn1Click();
    EXPECT_TRUE(d.Images()[0].selected);
    d.BitBtn2Click();
    d.PlayBtnClick();
    EXPECT_TRUE(d.Playing()) << "plays with nothing to show";
    TMDIChild* before = d.ShownWindow();
    d.TimerTimer();
    EXPECT_EQ(d.ShownWindow(), before);
    d.CloseBtnClick();
    EXPECT_FALSE(d.Playing());
}

TEST_F(BlinkDialog, OpensFromItsAction) {
    constantWindow("a.fit", 1);
    ModalService::TestHook dialogs;
    dialogs.queue([](QDialog* dlg) {
        auto* d = dynamic_cast<TBlinkDlg*>(dlg);
        EXPECT_NE(d, nullptr);
        if (d) {
            EXPECT_EQ(d->Images().size(), 1u);
        }
        return 0;
    });
    QAction* a = form->Action("AnalyzeBlink");
    EXPECT_EQ(a->shortcut().toString(), "Ctrl+B");
    a->trigger();
    EXPECT_EQ(dialogs.shownCount(), 1);
}
