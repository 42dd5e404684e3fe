#pragma once
// The frame timer of an animation drawn in a widget: it ticks only while the widget is shown.
// Hiding the widget or its window stops the system timer and showing it again restarts it, so an
// animation nobody can see never wakes the interface thread. IsRunning says whether the animation
// is on (it may be on while not ticking). Interface thread only; the widget outlives the timer
// (make it a member of the widget).
#include <QBasicTimer>
#include <QObject>
#include <functional>

class QWidget;

namespace Client {

class AnimationTimer : public QObject {
public:
    AnimationTimer(QWidget* widget, std::function<void()> tick);
    ~AnimationTimer() override;

    void Start(int ms);
    void Stop();
    bool IsRunning() const { return on_; }
    bool IsTicking() const { return timer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* widget_;
    std::function<void()> tick_;
    QBasicTimer timer_;
    int ms_ = 0;
    bool on_ = false;
};

}  // namespace Client
