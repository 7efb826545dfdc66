#include "CommandGuard.h"
#include "MessageService.h"

#include "Exception.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Answer = MessageService::Answer;
using Buttons = MessageService::Buttons;
using Icon = MessageService::Icon;

TEST(MessageServiceHook, AnswersFromTheQueueAndRecordsEveryBox) {
    MessageService::TestHook hook;
    hook.queueAnswer(Answer::No);
    hook.queueAnswer(Answer::Yes);

    EXPECT_EQ(MessageService::question(nullptr, "Save changes to m31.fit", "Save Changes",
                                       Buttons::YesNoCancel, Icon::Warning),
              Answer::No);
    MessageService::error(nullptr, "Unrecognized type or other error opening file.");
    EXPECT_EQ(MessageService::question(nullptr, "Quit?", "COM Server Warning"), Answer::Yes);
    MessageService::warning(nullptr, "This application requires IE 4.01 or later.");
    MessageService::information(nullptr, "Done.", "Vexi Image");

    struct Expected {
        const char* caption;
        const char* text;
        Icon icon;
        Buttons buttons;
    } expected[] = {
        {"Save Changes", "Save changes to m31.fit", Icon::Warning, Buttons::YesNoCancel},
        // The error box is captioned "Error" unless told otherwise.
        {"Error", "Unrecognized type or other error opening file.", Icon::Error, Buttons::Ok},
        {"COM Server Warning", "Quit?", Icon::Question, Buttons::YesNo},
        {"Warning", "This application requires IE 4.01 or later.", Icon::Warning, Buttons::Ok},
        {"Vexi Image", "Done.", Icon::Information, Buttons::Ok},
    };
    ASSERT_EQ(hook.shown().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const MessageService::Shown& s = hook.shown()[i];
        EXPECT_EQ(s.caption, QString(expected[i].caption)) << i;
        EXPECT_EQ(s.text, QString(expected[i].text)) << i;
        EXPECT_EQ(s.icon, expected[i].icon) << i;
        EXPECT_EQ(s.buttons, expected[i].buttons) << i;
    }
    EXPECT_EQ(hook.pendingAnswers(), 0);
}

TEST(MessageServiceHook, AnEmptyQueueDismissesTheBox) {
    MessageService::TestHook hook;
    const struct {
        Buttons buttons;
        Answer answer;
    } cases[] = {{Buttons::Ok, Answer::Ok},
                 {Buttons::OkCancel, Answer::Cancel},
                 {Buttons::YesNo, Answer::No},
                 {Buttons::YesNoCancel, Answer::Cancel}};
    for (const auto& c : cases)
        EXPECT_EQ(MessageService::show(nullptr, "t", "c", Icon::None, c.buttons), c.answer)
            << static_cast<int>(c.buttons);
}

TEST(MessageServiceHook, NestedHooksTakeTurns) {
    MessageService::TestHook outer;
    outer.queueAnswer(Answer::Yes);
    {
        MessageService::TestHook inner;
        inner.queueAnswer(Answer::No);
        EXPECT_EQ(MessageService::question(nullptr, "a", "c"), Answer::No);
        EXPECT_EQ(inner.shown().size(), 1u);
    }
    EXPECT_EQ(MessageService::question(nullptr, "b", "c"), Answer::Yes);
    ASSERT_EQ(outer.shown().size(), 1u);
    EXPECT_EQ(outer.shown()[0].text, QString("b"));
}

// Without a hook the real box appears; a timer plays the user.
struct RealBoxCase {
    const char* name;
    Buttons buttons;
    Icon icon;
    QMessageBox::StandardButton press; // NoButton: close with Escape
    Answer answer;
    QMessageBox::Icon qtIcon;
};

void PrintTo(const RealBoxCase& c, std::ostream* os) {
    *os << c.name;
}

class RealMessageBox : public ::testing::TestWithParam<RealBoxCase> {};

TEST_P(RealMessageBox, ShowsTheCaptionAndIconAndReturnsThePressedButton) {
    const RealBoxCase c = GetParam();
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons offered;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        offered = box->standardButtons();
        if (c.press == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(c.press)->click();
    });
    const Answer got =
        MessageService::show(nullptr, "Save changes to m31.fit", "Save Changes", c.icon, c.buttons);
    EXPECT_EQ(got, c.answer);
    EXPECT_EQ(title, QString("Save Changes"));
    EXPECT_EQ(text, QString("Save changes to m31.fit"));
    EXPECT_EQ(icon, c.qtIcon);
    if (c.press != QMessageBox::NoButton) {
        EXPECT_TRUE(offered.testFlag(c.press));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RealMessageBox,
    ::testing::Values(RealBoxCase{"yes", Buttons::YesNoCancel, Icon::Warning, QMessageBox::Yes, Answer::Yes,
                                  QMessageBox::Warning},
                      RealBoxCase{"no", Buttons::YesNoCancel, Icon::Warning, QMessageBox::No, Answer::No,
                                  QMessageBox::Warning},
                      RealBoxCase{"cancel", Buttons::YesNoCancel, Icon::Warning, QMessageBox::Cancel,
                                  Answer::Cancel, QMessageBox::Warning},
                      RealBoxCase{"escapeWithCancel", Buttons::YesNoCancel, Icon::Question,
                                  QMessageBox::NoButton, Answer::Cancel, QMessageBox::Question},
                      RealBoxCase{"noOfTwo", Buttons::YesNo, Icon::Question, QMessageBox::No, Answer::No,
                                  QMessageBox::Question},
                      RealBoxCase{"ok", Buttons::Ok, Icon::Error, QMessageBox::Ok, Answer::Ok,
                                  QMessageBox::Critical},
                      RealBoxCase{"okInformation", Buttons::OkCancel, Icon::Information, QMessageBox::Ok,
                                  Answer::Ok, QMessageBox::Information}),
    [](const ::testing::TestParamInfo<RealBoxCase>& info) { return std::string(info.param.name); });

// Enter presses the button the question names as its default; without one
// the first button of the box.
TEST(RealMessageBoxDefault, EnterPressesTheNamedDefault) {
    const struct {
        Buttons buttons;
        std::optional<Answer> preset;
        Answer enter;
    } cases[] = {{Buttons::YesNo, Answer::No, Answer::No},
                 {Buttons::YesNo, std::nullopt, Answer::Yes},
                 {Buttons::YesNoCancel, Answer::Cancel, Answer::Cancel},
                 {Buttons::YesNoCancel, std::nullopt, Answer::Yes},
                 {Buttons::OkCancel, Answer::Cancel, Answer::Cancel},
                 // A default the box does not offer falls back to the first button.
                 {Buttons::YesNo, Answer::Ok, Answer::Yes}};
    for (const auto& c : cases) {
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(MessageService::show(nullptr, "t", "c", Icon::Question, c.buttons, c.preset), c.enter)
            << static_cast<int>(c.buttons);
    }
}

TEST(MessageServiceHook, RecordsTheDefaultButton) {
    MessageService::TestHook hook;
    MessageService::question(nullptr, "Quit?", "COM Server Warning", Buttons::YesNo, Icon::Warning, Answer::No);
    MessageService::question(nullptr, "Save?", "Save Changes", Buttons::YesNoCancel);
    MessageService::error(nullptr, "x");
    ASSERT_EQ(hook.shown().size(), 3u);
    EXPECT_EQ(hook.shown()[0].defaultButton, Answer::No);
    EXPECT_EQ(hook.shown()[1].defaultButton, Answer::Yes);
    EXPECT_EQ(hook.shown()[2].defaultButton, Answer::Ok);
}

// The box belongs to the window the user acts in: a modal dialog, else the
// active stay-on-top dialog, else the window the caller names.
class MessageOwner : public ::testing::Test {
protected:
    QWidget main;
    void SetUp() override {
        main.setWindowTitle("main");
        main.show();
        QApplication::setActiveWindow(&main);
    }
};

TEST_F(MessageOwner, AnErrorFromTheMainWindowPathIsOwnedByTheActiveStayOnTopDialog) {
    QDialog tool(&main, Qt::Dialog | Qt::WindowStaysOnTopHint);
    tool.show();
    QApplication::setActiveWindow(&tool);
    MessageService::TestHook hook;
    RunGuarded(&main, [] { throw Exception("Floating point division by zero"); });
    ASSERT_EQ(hook.shown().size(), 1u);
    EXPECT_EQ(hook.shown()[0].owner, &tool);
    EXPECT_EQ(hook.shown()[0].caption, QString("Error"));
}

TEST_F(MessageOwner, AModalDialogOwnsTheBox) {
    QDialog modal(&main);
    MessageService::TestHook hook;
    QTimer::singleShot(0, [&] {
        MessageService::question(&main, "Save changes to m31.fit", "Save Changes", Buttons::YesNoCancel);
        modal.reject();
    });
    modal.exec();
    ASSERT_EQ(hook.shown().size(), 1u);
    EXPECT_EQ(hook.shown()[0].owner, &modal);
}

TEST_F(MessageOwner, WithoutADialogTheCallersWindowOwnsTheBox) {
    QWidget child(&main);
    MessageService::TestHook hook;
    MessageService::error(&child, "x");
    MessageService::error(nullptr, "y");
    ASSERT_EQ(hook.shown().size(), 2u);
    EXPECT_EQ(hook.shown()[0].owner, &main);
    EXPECT_EQ(hook.shown()[1].owner, &main); // the active window
}

// The real box is the owner's child and takes its stay-on-top flag, so the
// window manager keeps it above the dialog.
TEST_F(MessageOwner, TheRealBoxStaysOnTopOfAStayOnTopOwner) {
    QDialog tool(&main, Qt::Dialog | Qt::WindowStaysOnTopHint);
    tool.show();
    QApplication::setActiveWindow(&tool);
    QWidget* parent = nullptr;
    bool onTop = false;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        parent = box->parentWidget();
        onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    MessageService::error(&main, "Floating point division by zero");
    EXPECT_EQ(parent, &tool);
    EXPECT_TRUE(onTop);
}

} // namespace
