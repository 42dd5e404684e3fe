/*
 * Implements small widgets that paint a picture over a snapshot of their parent's background, and
 * an adapter that gives a view's window the same geometry calls. The snapshot is taken in the
 * first paint that finds none, and clearing parentBrush_ is how other methods ask for a new one.
 * In the animation, SetBitmap derives the frame count, Tick advances the index and paintEvent cuts
 * that frame from the strip.
 */
#include "client/controls/small_controls.h"

#include <QPainter>

#include "client/controls/drawing.h"

namespace Client {
namespace {

constexpr int kSeparatorPicture = 168;

}  // namespace

void PlaceWidget(QWidget* widget, const Rect& rect) {
    if (!widget) {
        return;
    }
    widget->move(rect.left, rect.top);
    // A rectangle such as {5, 7, 5, 7} moves the widget to (5, 7) and keeps its size.
    if (rect.left != rect.right && rect.top != rect.bottom) {
        widget->resize(rect.Width(), rect.Height());
    }
    widget->show();
}

// The result is in global coordinates: a 20 by 30 widget at (100, 50) on the screen gives {100,
// 50, 120, 80}. Null gives an empty rectangle.
Rect WindowRectOf(const QWidget* widget) {
    if (!widget) {
        return {};
    }
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return {at.x(), at.y(), at.x() + widget->width(), at.y() + widget->height()};
}

GdiUIButtonSeparatorImpl::GdiUIButtonSeparatorImpl(QWidget* parent) : QWidget(parent) {
    hide();
}

// Without a picture the separator keeps its size, is still shown, and the result is still true.
bool GdiUIButtonSeparatorImpl::Create() {
    SetPicture(LoadImageResource(kSeparatorPicture));
    if (!picture_.isNull()) {
        resize(picture_.size());
    }
    show();
    return true;
}

void GdiUIButtonSeparatorImpl::Destroy() {
    hide();
    // Deletion waits for the event loop, so the object outlives this call.
    deleteLater();
}

Rect GdiUIButtonSeparatorImpl::GetWindowRect() const {
    return WindowRectOf(this);
}

Rect GdiUIButtonSeparatorImpl::GetClientRect() const {
    return {0, 0, width(), height()};
}

void GdiUIButtonSeparatorImpl::SetRect(const Rect& rect) {
    PlaceWidget(this, rect);
}

void GdiUIButtonSeparatorImpl::SetPicture(QImage picture) {
    parentBrush_ = QPixmap();
    picture_ = std::move(picture);
    update();
}

void GdiUIButtonSeparatorImpl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (parentBrush_.isNull()) {
        // Taken once: a separator that moves keeps the pixels of where it was first painted.
        parentBrush_ = CreateParentBackgroundBrush(this, parentWidget());
    }
    painter.drawTiledPixmap(rect(), parentBrush_);
    if (!picture_.isNull()) {
        painter.drawImage(rect(), picture_);
    }
}

void GdiUIAnimateImpl::Create(QWidget* parent, const Rect& rect, int id) {
    setParent(parent);
    setObjectName(QStringLiteral("animate%1").arg(id));
    setGeometry(rect.ToQRect());
    hide();
}

void GdiUIAnimateImpl::SetBitmap(QImage strip) {
    parentBrush_ = QPixmap();
    strip_ = std::move(strip);
    current_ = 0;
    frames_ = 0;
    if (!strip_.isNull() && strip_.height() >= 2) {
        // A strip 190 wide and 20 high has 190 / 19 = 10 frames. The height check above prevents
        // division by zero, and zero frames means only the background is painted.
        frames_ = strip_.width() / (strip_.height() - 1);
        update();
    }
}

QSize GdiUIAnimateImpl::FrameSize() const {
    return frames_ > 0 ? QSize(strip_.width() / frames_, strip_.height()) : QSize();
}

GdiUIAnimateImpl::GdiUIAnimateImpl() : timer_(this, [this] { Tick(); }) {
    // Each frame covers the whole control (the parent's background, then the picture), so a
    // tick repaints the control alone, never the bar under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GdiUIAnimateImpl::StartTimer(int ms) {
    timer_.Start(ms);
}

void GdiUIAnimateImpl::StopTimer() {
    timer_.Stop();
}

// update() only schedules the paint, so that paint already sees the advanced index. With 10
// frames, index 9 is followed by 0.
void GdiUIAnimateImpl::Tick() {
    update();
    if (frames_ > 0 && ++current_ >= frames_) {
        current_ = 0;
    }
}

void GdiUIAnimateImpl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (parentBrush_.isNull()) {
        parentBrush_ = CreateParentBackgroundBrush(this, parentWidget());
    }
    painter.drawTiledPixmap(rect(), parentBrush_);
    if (frames_ > 0) {
        const int w = strip_.width() / frames_;
        // With frames 19 wide, index 3 starts at x = 57; the frame is scaled to the control.
        painter.drawImage(rect(), strip_, QRect(current_ * w, 0, w, strip_.height()));
    }
}

// After a move other parent pixels lie beneath the control, so the old snapshot no longer fits.
void GdiUIAnimateImpl::moveEvent(QMoveEvent*) {
    parentBrush_ = QPixmap();
}

void GdiUIAnimateImpl::resizeEvent(QResizeEvent*) {
    parentBrush_ = QPixmap();
}

Rect GdiUIContainerImpl::GetWindowRect() const {
    return WindowRectOf(window_);
}

// window_ is a QPointer and turns null when the window is deleted; the rectangle is then empty.
Rect GdiUIContainerImpl::GetClientRect() const {
    return window_ ? Rect{0, 0, window_->width(), window_->height()} : Rect{};
}

// This also shows the window, although Show itself does nothing here.
void GdiUIContainerImpl::SetRect(const Rect& rect) {
    PlaceWidget(window_, rect);
}

}  // namespace Client
