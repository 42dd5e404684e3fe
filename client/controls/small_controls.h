#pragma once
// Three small controls beside the buttons: the separator (a faint picture between two bar
// buttons over the parent's pixels, snapshot taken once), the animation strip (a looping frame
// animation from one picture strip, advanced by its timer while shown, snapshot taken again
// after every move) and the host control (stands for a window the view owns, so the control
// container can lay out inside it). User-interface thread only; a missing picture paints only the
// parent's pixels, nothing is reported.
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "client/controls/animation_timer.h"
#include "client/controls/control.h"

namespace Client {

// The faint separator picture between two bar buttons.
class GdiUIButtonSeparatorImpl : public QWidget, public UIControlImpl {
public:
    explicit GdiUIButtonSeparatorImpl(QWidget* parent);

    bool Create() override;
    void Destroy() override;
    Rect GetWindowRect() const override;
    Rect GetClientRect() const override;
    void SetRect(const Rect& rect) override;
    void Enable(bool enable) override { setEnabled(enable); }
    bool IsEnabled() const override { return isEnabled(); }
    void Show(bool show) override { setVisible(show); }
    bool IsVisible() const override { return isVisible(); }

    void SetPicture(QImage picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap parentBrush_;
    QImage picture_;
};

// A looping frame animation from one picture strip, ticking while shown.
class GdiUIAnimateImpl : public QWidget {
public:
    GdiUIAnimateImpl();

    // Makes the (hidden) control a child of the parent with that geometry.
    void Create(QWidget* parent, const Rect& rect, int id);
    // Takes the strip: frames side by side, each one pixel narrower than the strip is high.
    void SetBitmap(QImage strip);
    int FrameCount() const { return frames_; }
    int CurrentFrame() const { return current_; }
    QSize FrameSize() const;

    // The frame timer (the owners use 20 ms); each tick repaints and advances one frame.
    void StartTimer(int ms);
    void StopTimer();
    // On, even while hidden (then it does not tick).
    bool IsRunning() const { return timer_.IsRunning(); }
    bool IsTicking() const { return timer_.IsTicking(); }
    void Tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap parentBrush_;
    QImage strip_;
    int frames_ = 0;
    int current_ = 0;
    AnimationTimer timer_;
};

// Stands for a window the view owns so a container can lay out inside it.
class GdiUIContainerImpl : public UIControlImpl {
public:
    explicit GdiUIContainerImpl(QWidget* window) : window_(window) {}

    bool Create() override { return true; }
    void Destroy() override {}
    Rect GetWindowRect() const override;
    Rect GetClientRect() const override;
    void SetRect(const Rect& rect) override;
    void Enable(bool) override {}
    bool IsEnabled() const override { return true; }
    void Show(bool) override {}
    bool IsVisible() const override { return true; }

private:
    QPointer<QWidget> window_;
};

// Places a widget as the controls' SetRect does: shown, an empty rectangle only moves it.
void PlaceWidget(QWidget* widget, const Rect& rect);
Rect WindowRectOf(const QWidget* widget);

}  // namespace Client
