#include "MessageService.h"

#include "ModalService.h"

#include <QApplication>
#include <QMessageBox>

namespace {

MessageService::TestHook* activeHook = nullptr;

QMessageBox::Icon toQt(MessageService::Icon icon) {
    switch (icon) {
    case MessageService::Icon::Information:
        return QMessageBox::Information;
    case MessageService::Icon::Warning:
        return QMessageBox::Warning;
    case MessageService::Icon::Error:
        return QMessageBox::Critical;
    case MessageService::Icon::Question:
        return QMessageBox::Question;
    case MessageService::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQt(MessageService::Buttons buttons) {
    switch (buttons) {
    case MessageService::Buttons::Ok:
        return QMessageBox::Ok;
    case MessageService::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageService::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageService::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageService::Buttons::YesNoToAllCancel:
        return QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll |
               QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

MessageService::Answer firstButton(MessageService::Buttons buttons) {
    return buttons == MessageService::Buttons::Ok || buttons == MessageService::Buttons::OkCancel
               ? MessageService::Answer::Ok
               : MessageService::Answer::Yes;
}

QMessageBox::StandardButton toQt(MessageService::Answer answer) {
    switch (answer) {
    case MessageService::Answer::Ok:
        return QMessageBox::Ok;
    case MessageService::Answer::Cancel:
        return QMessageBox::Cancel;
    case MessageService::Answer::Yes:
        return QMessageBox::Yes;
    case MessageService::Answer::No:
        return QMessageBox::No;
    case MessageService::Answer::YesToAll:
        return QMessageBox::YesToAll;
    case MessageService::Answer::NoToAll:
        return QMessageBox::NoToAll;
    }
    return QMessageBox::NoButton;
}

bool offers(MessageService::Buttons buttons, MessageService::Answer answer) {
    using A = MessageService::Answer;
    switch (buttons) {
    case MessageService::Buttons::Ok:
        return answer == A::Ok;
    case MessageService::Buttons::OkCancel:
        return answer == A::Ok || answer == A::Cancel;
    case MessageService::Buttons::YesNo:
        return answer == A::Yes || answer == A::No;
    case MessageService::Buttons::YesNoCancel:
        return answer == A::Yes || answer == A::No || answer == A::Cancel;
    case MessageService::Buttons::YesNoToAllCancel:
        return answer != A::Ok;
    }
    return false;
}

bool staysOnTop(const QWidget* w) {
    return w && (w->windowFlags() & Qt::WindowStaysOnTopHint);
}

} // namespace

MessageService::Answer MessageService::dismissAnswer(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
    case Buttons::YesNoToAllCancel:
        break;
    }
    return Answer::Cancel;
}

MessageService::TestHook::TestHook() : previous_(activeHook) {
    activeHook = this;
}

MessageService::TestHook::~TestHook() {
    activeHook = previous_;
}

MessageService::Answer MessageService::TestHook::answer(const Shown& box) {
    shown_.push_back(box);
    // A box with one button has one answer; it leaves the queue to the questions.
    if (box.buttons == Buttons::Ok || answers_.empty()) return dismissAnswer(box.buttons);
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

QWidget* MessageService::ownerFor(QWidget* parent) {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    QWidget* active = QApplication::activeWindow();
    if (staysOnTop(active)) return active;
    if (parent && parent->window()->isVisible()) return parent->window();
    return active ? active : (parent ? parent->window() : nullptr);
}

MessageService::Answer MessageService::show(QWidget* parent, const QString& text, const QString& caption,
                                            Icon icon, Buttons buttons, std::optional<Answer> defaultButton) {
    const Answer preset = defaultButton && offers(buttons, *defaultButton) ? *defaultButton : firstButton(buttons);
    QWidget* owner = ownerFor(parent);
    if (activeHook) return activeHook->answer(Shown{caption, text, icon, buttons, preset, owner});

    QMessageBox box(toQt(icon), caption, text, toQt(buttons), owner);
    // Above its owner and above the stay-on-top tool windows, like every
    // modal dialog.
    ModalService::KeepAbove(&box);
    box.setDefaultButton(toQt(preset));
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::YesToAll:
        return Answer::YesToAll;
    case QMessageBox::NoToAll:
        return Answer::NoToAll;
    default:
        break;
    }
    return dismissAnswer(buttons);
}

void MessageService::information(QWidget* parent, const QString& text, const QString& caption) {
    show(parent, text, caption, Icon::Information, Buttons::Ok);
}

void MessageService::warning(QWidget* parent, const QString& text, const QString& caption) {
    show(parent, text, caption, Icon::Warning, Buttons::Ok);
}

void MessageService::error(QWidget* parent, const QString& text, const QString& caption) {
    show(parent, text, caption, Icon::Error, Buttons::Ok);
}

MessageService::Answer MessageService::question(QWidget* parent, const QString& text, const QString& caption,
                                                Buttons buttons, Icon icon, std::optional<Answer> defaultButton) {
    return show(parent, text, caption, icon, buttons, defaultButton);
}
