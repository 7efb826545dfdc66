// The one way the program shows a message box. Every window goes through it,
// so a test can queue the answers and read back what would have been shown
// (MessageService::TestHook); no box appears while a hook is installed.
#pragma once

#include <QString>

#include <deque>
#include <optional>
#include <vector>

class QWidget;

class MessageService {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons {
        Ok,
        OkCancel,
        YesNo,
        YesNoCancel,
        // Yes, "Yes to All", No, "No to All" and Cancel: one question of a series.
        YesNoToAllCancel,
    };
    enum class Answer { Ok, Cancel, Yes, No, YesToAll, NoToAll };

    struct Shown {
        QString caption;
        QString text;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        Answer defaultButton = Answer::Ok; // the button Enter presses
        QWidget* owner = nullptr;           // the window the box belongs to and shows above
    };

    // The window a box shows above: the active modal widget, else the active
    // stay-on-top window, else the given parent's window, else the active
    // window. A box parented to a window below a stay-on-top dialog would
    // open underneath it and block the dialog unseen.
    static QWidget* ownerFor(QWidget* parent);

    // Shows a modal box and returns the button pressed; closing the box
    // without a button answers Cancel, or No when there is no Cancel.
    // The default button is the first of the box (Ok or Yes) unless given.
    static Answer show(QWidget* parent, const QString& text, const QString& caption, Icon icon,
                       Buttons buttons, std::optional<Answer> defaultButton = std::nullopt);

    static void information(QWidget* parent, const QString& text,
                            const QString& caption = QStringLiteral("Information"));
    static void warning(QWidget* parent, const QString& text,
                        const QString& caption = QStringLiteral("Warning"));
    static void error(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("Error"));
    static Answer question(QWidget* parent, const QString& text, const QString& caption,
                           Buttons buttons = Buttons::YesNo, Icon icon = Icon::Question,
                           std::optional<Answer> defaultButton = std::nullopt);

    // While one exists, boxes are recorded instead of shown and answered from
    // the queue; Ok-only boxes take nothing from it. With the queue empty a box
    // gets its dismissal answer (Ok for an Ok box, else Cancel, or No without
    // Cancel). Hooks nest: the newest wins.
    class TestHook {
    public:
        TestHook();
        ~TestHook();
        TestHook(const TestHook&) = delete;
        TestHook& operator=(const TestHook&) = delete;

        void queueAnswer(Answer answer) { answers_.push_back(answer); }
        const std::vector<Shown>& shown() const { return shown_; }
        int pendingAnswers() const { return static_cast<int>(answers_.size()); }

    private:
        friend class MessageService;
        Answer answer(const Shown& box);

        std::deque<Answer> answers_;
        std::vector<Shown> shown_;
        TestHook* previous_ = nullptr;
    };

    // What closing a box of these buttons without pressing one answers.
    static Answer dismissAnswer(Buttons buttons);
};
