// The "Error" box of a command run from the stay-on-top Expressions dialog
// must stack above that dialog under a real window manager. The test starts
// Xvfb and openbox, then runs its own scenario again as a child on that
// display and reads the window manager's stacking list there.
#include "CCDFile.h"
#include "ChildWin.h"
#include "ExpressionsDlg.h"
#include "ImageWindowFixture.h"
#include "Main.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr const char* kChildFlag = "VEXI_STACKING_CHILD";

// The X window ids of the managed windows, bottom first.
QList<quint64> stackingList() {
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    if (!xprop.waitForFinished(10000)) return {};
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    const int hash = out.indexOf('#');
    QList<quint64> ids;
    if (hash < 0) return ids;
    for (const QString& part : out.mid(hash + 1).split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const quint64 id = part.trimmed().toULongLong(&ok, 16);
        if (ok) ids.push_back(id);
    }
    return ids;
}

class ErrorStacking : public ImageWindowFixture<> {};

TEST_F(ErrorStacking, TheErrorBoxOfAnExpressionStaysAboveTheDialog) {
    if (qEnvironmentVariableIsSet(kChildFlag)) {
        // The scenario, on the X display the parent made.
        ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
        TMDIChild* g = openGray("g.fit", 64, 48, [](int x, int y) { return float(x + y); });
        ASSERT_TRUE(QTest::qWaitForWindowActive(form, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->ActiveChild() == g; }, 10000));
        idle();
        int boxIndex = -1, dialogIndex = -1;
        QString boxTitle, boxText;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TExpressionsDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg, 10000));
            // Polled: the command path may let events through before its box shows.
            auto* poll = new QTimer(dlg);
            QObject::connect(poll, &QTimer::timeout, dlg, [&, dlg, poll] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                poll->stop();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 10000));
                boxTitle = box->windowTitle();
                boxText = box->text();
                // Give the window manager its turn to restack.
                (void)QTest::qWaitFor(
                    [&] {
                        const QList<quint64> ids = stackingList();
                        boxIndex = ids.indexOf(box->winId());
                        dialogIndex = ids.indexOf(dlg->winId());
                        return boxIndex >= 0 && dialogIndex >= 0 && boxIndex > dialogIndex;
                    },
                    5000);
                box->button(QMessageBox::Ok)->click();
                QTimer::singleShot(0, dlg, [dlg] { dlg->reject(); });
            });
            poll->start(50);
            ASSERT_EQ(form->ActiveChild(), g) << "the dialog does not see the image window";
            dlg->GrayExpression->setText("pv/0");
            dlg->ApplyBtn->click();
        });
        form->Action("ProcessExpressions")->trigger();
        EXPECT_EQ(boxTitle, QString("Error"));
        EXPECT_FALSE(boxText.isEmpty());
        ASSERT_GE(boxIndex, 0) << "the box is not in the stacking list";
        ASSERT_GE(dialogIndex, 0) << "the dialog is not in the stacking list";
        EXPECT_GT(boxIndex, dialogIndex) << "the box stacks below the dialog";
        return;
    }

    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x900x24"});
    ASSERT_TRUE(xvfb.waitForStarted(10000)) << "Xvfb does not start";
    ASSERT_TRUE(QTest::qWaitFor([&] { return xvfb.canReadLine() || xvfb.state() != QProcess::Running; }, 20000));
    const QString display = ":" + QString::fromLatin1(xvfb.readLine()).trimmed();
    ASSERT_NE(display, QString(":")) << "Xvfb gave no display";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    QProcess wm;
    wm.setProcessEnvironment(env);
    wm.setProcessChannelMode(QProcess::MergedChannels);
    wm.start("openbox", {});
    ASSERT_TRUE(wm.waitForStarted(10000)) << "openbox does not start";
    // openbox owns the screen once it publishes what it supports.
    // A loaded machine (a whole suite in parallel) can be slow to start it:
    // ask again only once the last question has been answered, and say what
    // openbox printed when it never comes.
    QProcess probe;
    probe.setProcessEnvironment(env);
    const bool managed = QTest::qWaitFor(
        [&] {
            if (probe.state() == QProcess::NotRunning) probe.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            probe.waitForFinished(2000);
            return probe.state() == QProcess::NotRunning && probe.readAllStandardOutput().contains("window id");
        },
        60000);
    ASSERT_TRUE(managed) << "openbox " << (wm.state() == QProcess::Running ? "runs" : "has ended")
                         << " and has not taken the screen: " << wm.readAll().toStdString();

    env.insert(kChildFlag, "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ErrorStacking.TheErrorBoxOfAnExpressionStaysAboveTheDialog"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray log = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains("[  PASSED  ] 1 test")) << log.toStdString();

    wm.terminate();
    wm.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

} // namespace
