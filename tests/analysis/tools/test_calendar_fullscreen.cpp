// The calendar's Julian Date against astropy, and the full-screen view.
#include "CalendarDlg.h"
#include "ChildWin.h"
#include "Commands.h"
#include "FullScreenDlg.h"
#include "ImageScrollBox.h"
#include "Main.h"
#include "ModalService.h"
#include "CCDFile.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QColorDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString astropyJD(const QString& isoUtc) {
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c", "import sys; from astropy.time import Time; print('%.6f' % Time(sys.argv[1], scale='utc').jd)",
             isoUtc});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(Calendar, JulianDateOfUniversalTimeMatchesAstropy) {
    EXPECT_EQ(TCalendarDlg::JulianDateText(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)),
              "Julian Date: 2451544.500000");
    for (const char* iso : {"1999-12-31T23:59:59", "2000-02-29T12:00:00", "2026-12-26T21:30:15",
                            "1987-06-19T03:45:30", "2100-03-01T18:00:00"}) {
        const QDateTime when = QDateTime::fromString(iso, Qt::ISODate);
        const QDateTime utc(when.date(), when.time(), Qt::UTC);
        EXPECT_EQ(TCalendarDlg::JulianDateText(utc), "Julian Date: " + astropyJD(iso)) << iso;
    }
    // Evening west of Greenwich: the local date is a day behind, the JD is not.
    const QDateTime newYork(QDate(1999, 12, 31), QTime(19, 0), Qt::OffsetFromUTC, -5 * 3600);
    EXPECT_EQ(TCalendarDlg::JulianDateText(newYork), "Julian Date: 2451544.500000");
}

TEST(Calendar, LabelsFollowTheClock) {
    TCalendarDlg dlg;
    dlg.UpdateAt(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(dlg.JulianDate->text(), "Julian Date: 2451544.500000");
    EXPECT_TRUE(dlg.LocalDate->text().startsWith("Local Date: ")) << dlg.LocalDate->text().toStdString();
    EXPECT_EQ(dlg.Timer->interval(), 1000);
    dlg.show();
    const QString first = dlg.JulianDate->text();
    EXPECT_NE(first, "Julian Date: 2451544.500000");
    // The one-second timer moves the clock on (a loaded machine may be late).
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.JulianDate->text() != first; }, 10000));
    // New moon of 2000-01-06 and the full moon of 2000-01-21.
    const double age = TMoon::AgeAt(QDateTime(QDate(2000, 1, 6), QTime(18, 14), Qt::UTC));
    EXPECT_LT(std::min(age, 29.530588853 - age), 0.1) << age;
    EXPECT_NEAR(TMoon::AgeAt(QDateTime(QDate(2000, 1, 21), QTime(4, 40), Qt::UTC)), 14.4, 0.6);
}

// A main window with one 40 x 30 red colour window.
class FullScreen : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCommands(main);
        main.show();
        QImage pic(40, 30, QImage::Format_BGR888);
        pic.fill(QColor(200, 10, 10));
        auto doc = std::make_unique<CCDFile>();
        doc->header->AddString("FILENAME", "red.bmp", "");
        child = new TMDIChild(&main, std::move(doc), &pic, 8, true);
        main.AddChild(child);
        QApplication::processEvents();
    }
    void TearDown() override {
        child->SetModified(false);
        main.close();
    }
    TMainForm main;
    TMDIChild* child = nullptr;
};

TEST_F(FullScreen, ShowsTheActivePictureAndClosesOnAnyKey) {

    for (int key : {int(Qt::Key_Shift), int(Qt::Key_A), int(Qt::Key_Escape)}) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* view = qobject_cast<TFullScreenDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(view, nullptr);
            seen = true;
            EXPECT_EQ(view->Image->picture().size(), QSize(40, 30));
            EXPECT_EQ(view->Image->picture().pixelColor(5, 5), QColor(200, 10, 10));
            EXPECT_EQ(view->Fit(), TFullScreenDlg::FitWhole);
            view->FitWidth1Click();
            EXPECT_NEAR(view->Image->Zoom(), 100.0 * view->width() / 40, 0.01);
            view->FullScreen1Click();
            const double whole = std::min(100.0 * view->width() / 40, 100.0 * view->height() / 30);
            EXPECT_NEAR(view->Image->Zoom(), whole, 0.01);
            // Centred: the view sits in the middle of the screen.
            EXPECT_NEAR(view->Image->geometry().center().x(), view->rect().center().x(), 1);
            EXPECT_NEAR(view->Image->geometry().center().y(), view->rect().center().y(), 1);
            QTest::keyClick(view, Qt::Key(key));
        });
        main.Action("ViewFullScreen")->trigger();
        EXPECT_TRUE(seen) << key;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// "Background Color..." colours the whole screen around the picture, not
// only the view under it.
TEST_F(FullScreen, BackgroundColourFillsTheScreenAroundThePicture) {

    TFullScreenDlg view(&main);
    view.resize(800, 600);
    view.show();
    view.Or1Click(); // 40 x 30 in the middle of 800 x 600
    QApplication::processEvents();
    const QImage before = view.grab().toImage();
    EXPECT_EQ(before.pixelColor(5, 5), QColor(Qt::black)) << "black to start";
    const QColor chosen(0, 90, 200);
    ModalService::TestHook dialogs;
    dialogs.queue([&](QDialog* d) {
        auto* colours = qobject_cast<QColorDialog*>(d);
        EXPECT_NE(colours, nullptr);
        if (!colours) return int(QDialog::Rejected);
        colours->setCurrentColor(chosen);
        return int(QDialog::Accepted);
    });
    view.Backgroundcolor1Click();
    QApplication::processEvents();
    const QImage after = view.grab().toImage();
    for (const QPoint at : {QPoint(5, 5), QPoint(790, 590), QPoint(400, 100), QPoint(100, 300)})
        EXPECT_EQ(after.pixelColor(at), chosen) << at.x() << "," << at.y();
    EXPECT_EQ(after.pixelColor(400, 300), QColor(200, 10, 10)) << "the picture itself";
    view.close();
}

} // namespace
