#include "PointerMoveThrottle.h"

#include "CommandGuard.h"
#include "Main.h"

#include <QTimer>
#include <QWidget>

PointerMoveThrottle::PointerMoveThrottle(QWidget* window, std::function<void(const ImageEvent_t&)> plot)
    : QObject(window), window_(window), plot_(std::move(plot)), frame_(new QTimer(this)) {
    frame_->setSingleShot(true);
    frame_->setInterval(FrameMs);
    connect(frame_, &QTimer::timeout, this, &PointerMoveThrottle::Flush);
}

bool PointerMoveThrottle::Gather(const ImageEvent_t& event) {
    if (event.Code != ieMouseMove) {
        hasPending_ = false;
        return false;
    }
    pending_ = event;
    hasPending_ = true;
    if (!frame_->isActive()) frame_->start();
    return true;
}

void PointerMoveThrottle::Flush() {
    if (!hasPending_) return;
    hasPending_ = false;
    const ImageEvent_t e = pending_;
    // The image window may have closed since the move was kept.
    if (!MainForm || !MainForm->Children().contains(e.Child)) return;
    RunGuarded(window_, [&] { plot_(e); });
}
