// The one net around every command entry (menu action, dialog button,
// automation call): an Exception or any other error thrown by the body is
// shown in the "Error" box and never travels through Qt's signal delivery.
#pragma once

#include <functional>

class QString;
class QWidget;

// Runs body; returns true when it ended normally, false when it threw (the
// message has been shown by then).
bool RunGuarded(QWidget* parent, const std::function<void()>& body);
// The same with the error box under another caption.
bool RunGuarded(QWidget* parent, const QString& errorCaption, const std::function<void()>& body);

// A slot for connect() that runs a form's member handler through RunGuarded,
// with the form as the parent of any error box:
//     connect(OkBtn, &QPushButton::clicked, this, GuardedSlot(this, &TMyDlg::OkBtnClick));
template <class Form, class Base, class... Args>
auto GuardedSlot(Form* form, void (Base::*handler)(Args...)) {
    return [form, handler](Args... args) { RunGuarded(form, [&] { (form->*handler)(args...); }); };
}
