#pragma once
// The base of the four notification pop-ups: a frameless tool window that never takes the focus,
// shaped by the alpha of its background picture (157), that slides out of the desktop's panel
// edge next to the notification area in eleven 50 ms steps, stays for the display time (10 s,
// longer while the user is away or the mouse moves over it; while the user is away its timer
// waits for the next input), then fades out in eleven steps. Every pop-up has a close button in
// its top right corner (it hides the pop-up unless the pop-up does more). The slide and fade
// arithmetic are free functions. Interface thread only; a missing background leaves the window
// unshaped at its default size.
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace Client {

class GdiUIButtonBaseImpl;

// A rectangle with an exclusive right and bottom edge.
struct Box {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
enum class PanelEdge { Left, Top, Right, Bottom };
// Where a pop-up's slide starts and ends, in screen coordinates.
struct SlidePath {
    int StartX = 0, StartY = 0, EndX = 0, EndY = 0;
};

// The edge that holds the desktop's panel, from the screen and its work area.
PanelEdge EdgeFromWorkArea(const Box& screen, const Box& work);
// The panel's rectangle on that edge: the strip of the screen outside the work area (an empty
// strip on the work area's edge when the desktop has no panel there).
Box PanelRect(const Box& screen, const Box& work, PanelEdge edge);
// Start and end of the slide for a pop-up of w x h beside the panel.
SlidePath PlaceNearPanel(PanelEdge edge, const Box& panel, int w, int h);
// The slide shifted, when it would pass over the area, by the shortest move (across or along the
// slide) that keeps the whole slide clear of it with its end on the screen; unchanged otherwise
// (an empty area, or no such move).
SlidePath KeepClear(const SlidePath& path, int w, int h, const Box& area, const Box& screen);
// The step per tick: (end - start) * 50 / 500, rounded toward zero.
int SlideDelta(int start, int end);
// The alpha of fade tick `counter` of `steps` (255 down to 0).
int FadeAlpha(int counter, int steps);

// The pop-ups' base: slides in, waits, fades out on its own timers. Interface thread.
class CNotifyWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int SlideTime = 500;
    static constexpr int TimerPeriod = 50;
    static constexpr int Steps = 10;
    static constexpr int DisplayTime = 10000;

    CNotifyWindow();
    ~CNotifyWindow() override;

    // Where on the screen a pop-up must not go (the tray icon); asked at every slide-in, an
    // empty rectangle when unknown.
    void KeepClearOf(std::function<QRect()> area) { keepClear_ = std::move(area); }
    // Starts showing the pop-up; ignored while an animation runs.
    void SlideIn();
    bool IsAnimating() const { return animating_; }
    int GetMode() const { return mode_; }
    QPoint CurrentPoint() const { return current_; }
    // One tick of the animation timer / the display timer (public for tests).
    void AnimationTick();
    void DisplayTimeOver();
    // The display timer runs (not while it waits for the user's return).
    bool IsDisplayTimerActive() const { return display_.isActive(); }
    // Hides the pop-up at once, ending a slide or fade under way.
    void Dismiss();
    // The close button: hides the pop-up; a pop-up may do more.
    virtual void OnClose();
    GdiUIButtonBaseImpl* CloseButton() const { return close_; }
    bool CloseShown() const;

protected:
    // Whether a click hides the pop-up and whether the display time may fade it.
    virtual bool HidesOnClick() const { return true; }
    virtual bool MayFade() const { return true; }
    // Places the pop-up's own controls.
    virtual void LayoutControls() {}

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void PlaceChild(QWidget* child, int cx, int cy, bool visible, int x, int y);

private:
    void StartFade();
    // Starts the display timer; the wait for the user's return, if any, ends.
    void StartDisplay(int ms);

    QPixmap background_;
    GdiUIButtonBaseImpl* close_;  // a child
    SlidePath path_;
    QPoint current_;
    QPoint step_;
    bool animating_ = false;
    int counter_ = 0;
    int mode_ = 0;
    QTimer animation_;
    QTimer display_;
    std::function<QRect()> keepClear_;
    QElapsedTimer away_;  // since the display time found the user away; invalid otherwise
};

}  // namespace Client
