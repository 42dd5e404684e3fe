/*
 * Drives a widget's animation by keeping the wish to run (on_) apart from the system timer, which
 * an event filter stops on Hide and restarts on Show.
 */
#include "client/controls/animation_timer.h"

#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

namespace Client {

AnimationTimer::AnimationTimer(QWidget* widget, std::function<void()> tick)
    : widget_(widget), tick_(std::move(tick)) {
    widget_->installEventFilter(this);
}

AnimationTimer::~AnimationTimer() {
    widget_->removeEventFilter(this);
}

void AnimationTimer::Start(int ms) {
    on_ = true;
    ms_ = ms;
    // On a hidden widget only the wish and interval are stored; the Show event then starts the
    // timer with them.
    if (widget_->isVisible()) {
        timer_.start(ms_, this);
    }
}

void AnimationTimer::Stop() {
    on_ = false;
    timer_.stop();
}

bool AnimationTimer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        if (event->type() == QEvent::Hide) {
            timer_.stop();
        } else if (event->type() == QEvent::Show && on_) {
            timer_.start(ms_, this);
        }
    }
    return QObject::eventFilter(watched, event);
}

void AnimationTimer::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId()) {
        tick_();
    }
}

}  // namespace Client
