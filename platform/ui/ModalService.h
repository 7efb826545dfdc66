// The one way the program shows its own dialogs modally, so a test can play
// the user instead: while a TestHook exists, each exec hands the dialog to
// the next queued answer (which may fill its fields and press its buttons)
// and returns that answer's result; no modal loop runs.
#pragma once

#include <deque>
#include <functional>

class QDialog;
class QWidget;

class ModalService {
public:
    // QDialog::exec, or the hook's answer. The dialog is kept above.
    static int exec(QDialog* dialog);
    // Marks a window not yet shown to stay on top, so a modal dialog never
    // opens underneath the program's stay-on-top tool windows.
    static void KeepAbove(QWidget* window);

    class TestHook {
    public:
        using Answer = std::function<int(QDialog*)>;
        TestHook();
        ~TestHook();
        TestHook(const TestHook&) = delete;
        TestHook& operator=(const TestHook&) = delete;
        void queue(Answer answer) { answers_.push_back(std::move(answer)); }
        int shownCount() const { return shown_; }

    private:
        friend class ModalService;
        std::deque<Answer> answers_;
        int shown_ = 0;
        TestHook* previous_ = nullptr;
    };
};
