/*
 * Runs a pop-up through its life on two timers: mode_ is 1 during the slide, 2 during the fade and
 * 0 otherwise. SlideIn works out the path with the free functions and starts the animation timer;
 * the last slide tick starts the display timer, whose end leads to the fade or to a wait for the
 * user's return. Dismiss leads back to the hidden resting state from any point. Derived pop-ups
 * steer this through HidesOnClick, MayFade and OnClose.
 */
#include "client/notify_window.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "client/controls/button_base.h"
#include "client/pictures.h"
#include "client/user_idle.h"

namespace Client {
namespace {

constexpr int BackgroundId = 157;
constexpr int AlphaThreshold = 10;
constexpr int CloseControlId = 141;
constexpr int CloseStripId = 175;
constexpr int CloseStyle = 7;
constexpr int CloseRight = 21;  // from the right edge to the button's left
constexpr int CloseTop = 4;

// QRect::right() is left + width - 1, so the exclusive edge is computed from the width: a screen
// 1920 wide at 0 gives Right 1920, not 1919.
Box ToBox(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

// The width is compared first, so a panel at the side wins when the work area is smaller in both
// directions. With a screen from 0 to 1920, a work area from 64 to 1920 means Left and one from 0
// to 1856 means Right. Equal areas give Bottom.
PanelEdge EdgeFromWorkArea(const Box& screen, const Box& work) {
    const int screenW = screen.Right - screen.Left;
    const int screenH = screen.Bottom - screen.Top;
    if (work.Right - work.Left < screenW) {
        return work.Left == screen.Left ? PanelEdge::Right : PanelEdge::Left;
    }
    if (work.Bottom - work.Top < screenH) {
        return work.Top == screen.Top ? PanelEdge::Bottom : PanelEdge::Top;
    }
    return PanelEdge::Bottom;
}

Box PanelRect(const Box& screen, const Box& work, PanelEdge edge) {
    switch (edge) {
        case PanelEdge::Left:
            return {screen.Left, work.Top, work.Left, work.Bottom};
        case PanelEdge::Top:
            return {work.Left, screen.Top, work.Right, work.Top};
        case PanelEdge::Right:
            return {work.Right, work.Top, screen.Right, work.Bottom};
        case PanelEdge::Bottom:
        default:
            return {work.Left, work.Bottom, work.Right, screen.Bottom};
    }
}

// The slide starts over the panel and ends flush with its inner edge. For a bottom panel {0, 1040,
// 1920, 1080} and a pop-up of 200 x 100 it runs from (1720, 1040) up to (1720, 940).
SlidePath PlaceNearPanel(PanelEdge edge, const Box& r, int w, int h) {
    switch (edge) {
        case PanelEdge::Left:
            return {r.Right - w, r.Bottom - h, r.Right, r.Bottom - h};
        case PanelEdge::Top:
            return {r.Right - w, r.Bottom - h, r.Right - w, r.Bottom};
        case PanelEdge::Right:
            return {r.Left, r.Bottom - h, r.Left - w, r.Bottom - h};
        case PanelEdge::Bottom:
        default:
            return {r.Right - w, r.Top, r.Right - w, r.Top - h};
    }
}

SlidePath KeepClear(const SlidePath& path, int w, int h, const Box& area, const Box& screen) {
    const auto overlap = [](const Box& a, const Box& b) {
        return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
    };
    // The box around the start and end positions is exactly the ground covered, since a slide runs
    // along one axis only.
    const Box swept{std::min(path.StartX, path.EndX), std::min(path.StartY, path.EndY),
                    std::max(path.StartX, path.EndX) + w, std::max(path.StartY, path.EndY) + h};
    if (area.Left >= area.Right || area.Top >= area.Bottom || !overlap(swept, area)) {
        return path;
    }
    // Each shift brings the swept box just to one side of the area; touching edges do not count as
    // overlap. With the swept box {1720, 940, 1920, 1140} and the area {1800, 1045, 1824, 1069}
    // they are 120 left, 104 right, 95 up and 129 down. Right and down would end off the screen,
    // so 95 up wins and the slide ends at y 845.
    const QPoint shifts[] = {{area.Left - swept.Right, 0},
                             {area.Right - swept.Left, 0},
                             {0, area.Top - swept.Bottom},
                             {0, area.Bottom - swept.Top}};
    const QPoint* best = nullptr;
    for (const QPoint& shift : shifts) {
        const int x = path.EndX + shift.x();
        const int y = path.EndY + shift.y();
        // Only the end position is tested, because the start may lie partly off the screen, as it
        // does behind a bottom panel.
        const bool onScreen =
            x >= screen.Left && y >= screen.Top && x + w <= screen.Right && y + h <= screen.Bottom;
        if (onScreen && (!best || shift.manhattanLength() < best->manhattanLength())) {
            best = &shift;
        }
    }
    if (!best) {
        return path;
    }
    return {path.StartX + best->x(), path.StartY + best->y(), path.EndX + best->x(),
            path.EndY + best->y()};
}

// A slide of -116 pixels gives -11 per tick, so ten ticks cover 110; the last tick of
// AnimationTick makes up the rest by jumping to the end.
int SlideDelta(int start, int end) {
    return (end - start) * CNotifyWindow::TimerPeriod / CNotifyWindow::SlideTime;
}

int FadeAlpha(int counter, int steps) {
    if (steps == 0) {
        steps = 1;
    }
    // (1 - counter / steps) * 255 in exact arithmetic: 255, 229, 204, ... 25, 0 for ten steps.
    return (steps - counter) * 255 / steps;
}

CNotifyWindow::CNotifyWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events would come only with a button held down, and hovering would
    // not prolong the display.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    background_ = LoadPicture(BackgroundId);
    if (!background_.isNull()) {
        setFixedSize(background_.size());
        const QImage alpha = background_.toImage().convertToFormat(QImage::Format_ARGB32);
        QBitmap mask(alpha.size());
        mask.fill(Qt::color0);
        QPainter painter(&mask);
        for (int y = 0; y < alpha.height(); ++y) {
            for (int x = 0; x < alpha.width(); ++x) {
                if (qAlpha(alpha.pixel(x, y)) > AlphaThreshold) {
                    painter.drawPoint(x, y);
                }
            }
        }
        painter.end();
        setMask(mask);
    }
    close_ = new GdiUIButtonBaseImpl(this, CloseControlId, CloseStyle, CloseStripId, {});
    close_->TakeNoFocus();
    close_->Create();
    // Placed only after the window has taken the size of its background, since the position is
    // measured from the right edge.
    close_->move(width() - CloseRight, CloseTop);
    connect(close_, &GdiUIControlImpl::Command, this, [this](int, int code) {
        if (code == kButtonClicked) {
            // A virtual call, so a derived pop-up's own OnClose runs.
            OnClose();
        }
    });
    animation_.setInterval(TimerPeriod);
    display_.setSingleShot(true);
    connect(&animation_, &QTimer::timeout, this, &CNotifyWindow::AnimationTick);
    connect(&display_, &QTimer::timeout, this, &CNotifyWindow::DisplayTimeOver);
}

CNotifyWindow::~CNotifyWindow() = default;

void CNotifyWindow::OnClose() {
    Dismiss();
}

void CNotifyWindow::Dismiss() {
    // Gone at once: a slide or fade under way ends, so the next showing starts afresh.
    animation_.stop();
    display_.stop();
    // Disarms a wait for the user's return: its callback checks away_ and would otherwise restart
    // the display timer of a hidden pop-up.
    away_.invalidate();
    animating_ = false;
    mode_ = 0;
    hide();
    // A fade cut short leaves the window partly transparent; the next showing needs it opaque.
    setWindowOpacity(1.0);
}

bool CNotifyWindow::CloseShown() const {
    return !close_->isHidden();
}

void CNotifyWindow::SlideIn() {
    if (animating_) {
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const Box screenBox = screen ? ToBox(screen->geometry()) : Box{0, 0, 1024, 768};
    const Box work = screen ? ToBox(screen->availableGeometry()) : screenBox;
    const PanelEdge edge = EdgeFromWorkArea(screenBox, work);
    path_ = PlaceNearPanel(edge, PanelRect(screenBox, work, edge), width(), height());
    if (keepClear_) {
        const QRect area = keepClear_();
        if (area.isValid()) {
            path_ = KeepClear(path_, width(), height(), ToBox(area), screenBox);
        }
    }
    current_ = QPoint(path_.StartX, path_.StartY);
    setWindowOpacity(1.0);
    // Moved before it is shown, so it does not flash up at its previous place.
    move(current_);
    show();
    counter_ = 0;
    step_ = QPoint(SlideDelta(path_.StartX, path_.EndX), SlideDelta(path_.StartY, path_.EndY));
    animating_ = true;
    mode_ = 1;
    animation_.start();
}

void CNotifyWindow::AnimationTick() {
    if (mode_ == 1) {
        current_ += step_;
        // The counter is compared before it is raised, so ticks with 0 to 9 move by a step and the
        // eleventh, with 10, sets the exact end and starts the display time.
        if (counter_++ >= Steps) {
            current_ = QPoint(path_.EndX, path_.EndY);
            animation_.stop();
            animating_ = false;
            mode_ = 0;
            StartDisplay(DisplayTime);
        }
        move(current_);
    } else if (mode_ == 2) {
        setWindowOpacity(FadeAlpha(counter_, Steps) / 255.0);
        // The eleventh tick has just set the opacity to 0, so hiding and restoring full opacity
        // follow unseen.
        if (counter_++ >= Steps) {
            hide();
            setWindowOpacity(1.0);
            animation_.stop();
            animating_ = false;
            mode_ = 0;
        }
    }
}

void CNotifyWindow::DisplayTimeOver() {
    if (IsUserIdle(DisplayTime / 1000)) {
        // It stays while the user is away. The display time is checked again on its 10 s beat
        // once the user is back: the timer waits for the next input instead of ticking.
        display_.stop();
        away_.start();
        InputActivity::OnNextInput(this, [this] {
            // The wait is over if the pop-up was dismissed or its display timer restarted in the
            // meantime. Otherwise the rest of the current 10 s period is used: after 23400 ms
            // away, 3400 ms of it have passed and the timer gets 6600. The result lies between 1
            // and 10000.
            if (away_.isValid()) {
                StartDisplay(DisplayTime - static_cast<int>(away_.elapsed() % DisplayTime));
            }
        });
        return;
    }
    display_.stop();
    // SlideIn can be called while the display timer still runs, so a slide may be under way here
    // and must not be turned into a fade. A pop-up that may not fade simply stays, with the timer
    // stopped.
    if (MayFade() && !animating_) {
        StartFade();
    }
}

void CNotifyWindow::StartFade() {
    counter_ = 0;
    animating_ = true;
    mode_ = 2;
    animation_.start();
}

void CNotifyWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Source mode replaces the pixels together with their alpha instead of blending, so the
    // picture's half-transparent edges come out as drawn.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, background_);
}

void CNotifyWindow::StartDisplay(int ms) {
    away_.invalidate();
    display_.start(ms);
}

void CNotifyWindow::mouseMoveEvent(QMouseEvent* event) {
    // Restarting the single-shot timer grants the full 10 s again from the latest movement.
    StartDisplay(DisplayTime);
    QWidget::mouseMoveEvent(event);
}

void CNotifyWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && HidesOnClick()) {
        Dismiss();
    }
    QWidget::mousePressEvent(event);
}

// A position of -1 centres the child on that axis, and a size of 0 stands for the child's present
// size: in a window 240 wide, a child 180 wide goes to x 120 - 90 = 30. The child is resized only
// when both sizes are given, otherwise just moved.
void CNotifyWindow::PlaceChild(QWidget* child, int cx, int cy, bool visible, int x, int y) {
    if (x == -1) {
        x = width() / 2 - (cx != 0 ? cx : child->width()) / 2;
    }
    if (y == -1) {
        y = height() / 2 - (cy != 0 ? cy : child->height()) / 2;
    }
    if (cx != 0 && cy != 0) {
        child->setGeometry(x, y, cx, cy);
    } else {
        child->move(x, y);
    }
    child->setVisible(visible);
}

}  // namespace Client
