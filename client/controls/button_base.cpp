/*
 * Implements the image button from input to pixels. Mouse, focus and enable events only set flags
 * and ask for a repaint; the paint derives the state from those flags, advances the cross-fade and
 * draws one or two cells of the strip. While a fade runs, its timer does nothing but request the
 * next paint, so painting is what moves the fade on and ends it. Create has to run before the
 * button is used, since the constructor leaves it hidden and without an image.
 */
#include "client/controls/button_base.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <chrono>

#include "client/controls/drawing.h"
#include "client/controls/small_controls.h"

namespace Client {
namespace {

constexpr int kFadeStepMs = 20;

}  // namespace

TickSource SystemTicks() {
    return [] {
        using namespace std::chrono;
        // The cast lets the count wrap about every 49.7 days; StepFade subtracts in the same
        // unsigned width, so a wrap between two paints still gives the right interval.
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
}

GdiUIControlImpl::GdiUIControlImpl(QWidget* parent) : QWidget(parent), ticks_(SystemTicks()) {
    hide();
}

Rect GdiUIControlImpl::GetWindowRect() const {
    return WindowRectOf(this);
}

Rect GdiUIControlImpl::GetClientRect() const {
    return {0, 0, width(), height()};
}

void GdiUIControlImpl::SetRect(const Rect& rect) {
    PlaceWidget(this, rect);
}

void GdiUIControlImpl::Enable(bool enable) {
    setEnabled(enable);
}

bool GdiUIControlImpl::IsEnabled() const {
    return isEnabled();
}

void GdiUIControlImpl::Show(bool show) {
    setVisible(show);
}

bool GdiUIControlImpl::IsVisible() const {
    return isVisible();
}

GdiUIButtonBaseImpl::GdiUIButtonBaseImpl(QWidget* parent, int id, int style, int imageId,
                                         std::wstring tooltip)
    : GdiUIControlImpl(parent), id_(id), imageId_(imageId) {
    style_ = style;
    tooltip_ = std::move(tooltip);
}

bool GdiUIButtonBaseImpl::Create() {
    setFocusPolicy(takesFocus_ ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    background_ = (style_ & kStyleWhite) ? QColor(255, 255, 255) : palette().color(QPalette::Base);
    SetToolTipText(tooltip_);
    // Both states are set so that a button created disabled is drawn grey at once, with no fade
    // from normal.
    if (!isEnabled()) {
        state_ = previousState_ = 0;
    }
    show();
    if (style_ != 0) {
        SetStyle(style_);
    }
    if (imageId_ != 0) {
        SetImage(LoadImageResource(imageId_));
        ResizeToCell(CellSize());
    }
    return true;
}

void GdiUIButtonBaseImpl::Destroy() {
    SetAutoDelete();
    hide();
    // Deletion waits for the event loop, so a button can be destroyed from within its own click
    // handler.
    deleteLater();
}

int GdiUIButtonBaseImpl::SetStyle(int flags) {
    const int previous = style_;
    if (flags & kStyleWhite) {
        background_ = QColor(255, 255, 255);
    }
    // Every widget is buffered by the toolkit already; the flag is kept for what it says.
    style_ = flags;
    update();
    return previous;
}

void GdiUIButtonBaseImpl::SetToolTipText(const std::wstring& text) {
    tooltip_ = text;
    setToolTip(QString::fromStdWString(text));
}

void GdiUIButtonBaseImpl::SetImage(QImage strip) {
    // Dropping the snapshot makes the next transparent paint take the parent's pixels afresh.
    parentBrush_ = QPixmap();
    strip_ = std::move(strip);
    if (!strip_.isNull()) {
        update();
    }
}

QSize GdiUIButtonBaseImpl::CellSize() const {
    // The four states lie side by side: a strip of 200 by 30 has cells of 50 by 30.
    return strip_.isNull() ? QSize() : QSize(strip_.width() / 4, strip_.height());
}

void GdiUIButtonBaseImpl::ResizeToCell(QSize cell) {
    if (!cell.isEmpty()) {
        resize(cell);
    }
}

// Later tests override earlier ones: disabled (0) beats pressed (3), which beats hot (2), which
// beats normal (1). The result is also the index of the cell in the strip.
int GdiUIButtonBaseImpl::NewState() const {
    int s = 1;
    if (hover_) {
        s = 2;
    }
    if (pressed_) {
        s = 3;
    }
    if (!isEnabled()) {
        s = 0;
    }
    return s;
}

// Called once per paint. A change into or out of pressed, or on an invisible button, takes effect
// at once, so that a press answers without delay; other changes fade.
void GdiUIButtonBaseImpl::StepFade(std::uint32_t now) {
    const int s = NewState();
    if (s != state_) {
        if (s != 3 && state_ != 3 && isVisible()) {
            previousState_ = state_;
            state_ = s;
            // A finished fade (255) starts again from 0, and one interrupted at 200 goes on from 2
            // * 55 = 110. One interrupted at 127 or less reaches 255 here and is stopped below in
            // the same call.
            fadeLevel_ = std::min(255, 2 * (255 - fadeLevel_));
            lastFade_ = now;
            fadeTimer_.Start(kFadeStepMs);
        } else {
            previousState_ = state_ = s;
            fadeLevel_ = 255;
            fadeTimer_.Stop();
        }
    }
    if (fadeLevel_ < 255) {
        // With the divisor at 13, a 20 ms tick adds 200 / 13 = 15, so a full fade takes 17 ticks,
        // about 340 ms. The product is 64 bits wide because a long gap between paints could
        // overflow 32.
        const std::uint64_t step =
            static_cast<std::uint32_t>(now - lastFade_) * 10ull / fadeDivisor_;
        fadeLevel_ = static_cast<int>(std::min<std::uint64_t>(255, fadeLevel_ + step));
        lastFade_ = now;
    }
    if (fadeLevel_ >= 255) {
        fadeLevel_ = 255;
        fadeTimer_.Stop();
    }
}

void GdiUIButtonBaseImpl::DoPaint(QPainter& painter) {
    const QRect r = rect();
    if (style_ & kStyleTransparent) {
        if (parentBrush_.isNull()) {
            parentBrush_ = CreateParentBackgroundBrush(this, parentWidget());
        }
        painter.drawTiledPixmap(r, parentBrush_);
    } else {
        painter.fillRect(r, background_);
    }
    // The step comes before drawing because it may change both states and the level used below.
    StepFade(ticks_());
    if (!strip_.isNull()) {
        const int w = strip_.width() / 4;
        auto frame = [&](int state, double opacity) {
            painter.setOpacity(opacity);
            painter.drawImage(r, strip_, QRect(state * w, 0, w, strip_.height()));
        };
        if (fadeLevel_ >= 255) {
            frame(state_, 1.0);
        } else {
            // The old cell fades out evenly while the new one comes in at double speed and is
            // opaque from level 127 on, which limits how far the background shows through midway.
            frame(previousState_, (255 - fadeLevel_) / 255.0);
            frame(state_, std::min(255, 2 * (fadeLevel_ + 1)) / 255.0);
        }
        painter.setOpacity(1.0);
    }
    if (focused_) {
        painter.setPen(QPen(QColor(0, 0, 0, 160), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom lines just beyond the rectangle, so it is
        // shrunk by 1 to keep them inside the widget.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void GdiUIButtonBaseImpl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DoPaint(painter);
}

void GdiUIButtonBaseImpl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    setCursor(Qt::PointingHandCursor);
    pressed_ = true;
    update();
    emit Command(id_, kButtonPushed);
}

void GdiUIButtonBaseImpl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    pressed_ = false;
    // Hover is worked out again because mouse moves do not set it while the button is pressed.
    hover_ = rect().contains(event->position().toPoint());
    update();
    if (hover_) {
        // A click is a press and a release over the button; dragging off cancels it.
        QPointer<GdiUIButtonBaseImpl> alive(this);
        // The hook may delete the button, so the guarded pointer is checked before the object is
        // touched again.
        OnClick();
        if (alive) {
            emit Command(id_, kButtonClicked);
        }
    }
}

void GdiUIButtonBaseImpl::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends a double click in place of the second press; treating it as a press makes two quick
    // clicks count as two.
    mousePressEvent(event);
}

void GdiUIButtonBaseImpl::mouseMoveEvent(QMouseEvent* event) {
    setCursor(Qt::PointingHandCursor);
    if (!hover_ && !pressed_ && rect().contains(event->position().toPoint())) {
        hover_ = true;
        update();
    }
}

void GdiUIButtonBaseImpl::enterEvent(QEnterEvent*) {
    if (!hover_) {
        hover_ = true;
        update();
    }
}

void GdiUIButtonBaseImpl::leaveEvent(QEvent*) {
    if (hover_) {
        hover_ = false;
        update();
    }
}

void GdiUIButtonBaseImpl::focusInEvent(QFocusEvent*) {
    focused_ = true;
    update();
}

void GdiUIButtonBaseImpl::focusOutEvent(QFocusEvent*) {
    focused_ = false;
    keyDown_ = 0;
    update();
}

bool GdiUIButtonBaseImpl::IsClickKey(int key) const {
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    return (enter && ClicksOnEnter()) || key == Qt::Key_Space;
}

void GdiUIButtonBaseImpl::keyPressEvent(QKeyEvent* event) {
    if (!IsClickKey(event->key())) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Auto-repeats are accepted but never arm the click, so a key held down while the focus moves
    // here cannot click on its release.
    if (!event->isAutoRepeat()) {
        keyDown_ = event->key();
    }
    event->accept();
}

void GdiUIButtonBaseImpl::keyReleaseEvent(QKeyEvent* event) {
    const int key = event->key();
    if (!IsClickKey(key)) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Only the release of a key pressed here clicks: Enter pressed in a box whose press moved
    // the focus here (the box was disabled) must not click this button on its release.
    if (event->isAutoRepeat() || key != keyDown_) {
        return;
    }
    keyDown_ = 0;
    QPointer<GdiUIButtonBaseImpl> alive(this);
    OnClick();
    if (alive) {
        emit Command(id_, kButtonClicked);
    }
}

void GdiUIButtonBaseImpl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void GdiUIButtonBaseImpl::moveEvent(QMoveEvent*) {
    // The snapshot belongs to one place in the parent, so a move makes it stale, as does a resize.
    parentBrush_ = QPixmap();
}

void GdiUIButtonBaseImpl::resizeEvent(QResizeEvent*) {
    parentBrush_ = QPixmap();
}

}  // namespace Client
