// Pointer moves arrive faster than a plot window can redraw: the last move is
// kept and handed to the window once a frame; any other event goes through
// at once and drops the kept move. The line profile, contour and surface
// windows share it.
#pragma once

#include "ImageEvent.h"

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

class PointerMoveThrottle : public QObject {
public:
    static constexpr int FrameMs = 16;

    // plot runs guarded, owned by the window, with the kept move.
    PointerMoveThrottle(QWidget* window, std::function<void(const ImageEvent_t&)> plot);

    // True when the event was a pointer move and is kept for the next frame;
    // false for another code (the kept move, if any, is dropped).
    bool Gather(const ImageEvent_t& event);
    // Plots the kept move now (the frame timer, and tests).
    void Flush();

private:
    QWidget* window_;
    std::function<void(const ImageEvent_t&)> plot_;
    QTimer* frame_;
    ImageEvent_t pending_{};
    bool hasPending_ = false;
};
