#pragma once
// The window-backed controls' common state and the owner-drawn image button. A button paints a
// strip of four state images (disabled, normal, hot, pressed) over its background (a colour, or
// the parent's pixels with style flag 2), cross-fades between states on timer ticks counted by
// an injectable clock (the timer ticks only while the button is shown), and tells its parent
// what happened through Command (id, code): code 2 on every left press, 0 (clicked) on a release
// over the pressed button and on the release of Enter or Space pressed on the button (a key
// pressed elsewhere, whose release reaches the button after the focus moved, clicks nothing).
// The click hook OnClick runs once per completed click, just before code 0. Owned by its parent
// widget; user-interface thread only.
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "client/controls/animation_timer.h"
#include "client/controls/control.h"

namespace Client {

// Codes of Command.
constexpr int kButtonClicked = 0;
constexpr int kButtonPushed = 2;
// Style flags.
constexpr int kStyleWhite = 1;
constexpr int kStyleTransparent = 2;
constexpr int kStyleDoubleBuffered = 4;

// The state every window-backed control shares: strip, colours, fade. Interface thread.
class GdiUIControlImpl : public QWidget, public UIControlImpl {
    Q_OBJECT
public:
    explicit GdiUIControlImpl(QWidget* parent);

    Rect GetWindowRect() const override;
    Rect GetClientRect() const override;
    void SetRect(const Rect& rect) override;
    void Enable(bool enable) override;
    bool IsEnabled() const override;
    void Show(bool show) override;
    bool IsVisible() const override;

    void SetTickSource(TickSource ticks) { ticks_ = std::move(ticks); }
    // The control never takes the keyboard focus (the bars' buttons: the keys belong to the
    // slideshow there); before or after Create.
    void TakeNoFocus() {
        takesFocus_ = false;
        setFocusPolicy(Qt::NoFocus);
    }

signals:
    void Command(int id, int code);

protected:
    TickSource ticks_;
    std::wstring tooltip_;
    QPixmap parentBrush_;  // null: take a new snapshot on the next paint
    QImage strip_;
    QColor background_{255, 255, 255};
    int style_ = 0;
    bool pressed_ = false;
    bool hover_ = false;
    bool focused_ = false;
    bool autoDelete_ = false;
    bool takesFocus_ = true;
    int state_ = 1;
    int previousState_ = 1;
    unsigned fadeDivisor_ = 13;
    int fadeLevel_ = 255;
    std::uint32_t lastFade_ = 0;
};

// The image button: paints the state strip, fades, sends Command. Interface thread.
class GdiUIButtonBaseImpl : public GdiUIControlImpl {
    Q_OBJECT
public:
    // imageId 0: no strip (the kinds render their own); an empty tooltip shows none.
    GdiUIButtonBaseImpl(QWidget* parent, int id, int style, int imageId, std::wstring tooltip);

    bool Create() override;
    void Destroy() override;
    virtual void SetAutoDelete() { autoDelete_ = true; }
    // The click hook; nothing here.
    virtual void OnClick() {}
    // Whether Enter clicks the control as Space does (a push button); a check box leaves Enter
    // to the dialog it sits in.
    virtual bool ClicksOnEnter() const { return true; }

    int GetControlId() const { return id_; }
    int SetStyle(int flags);
    void SetToolTipText(const std::wstring& text);
    // Takes the strip; repaints when it is not null.
    void SetImage(QImage strip);
    const QImage& Image() const { return strip_; }
    // The cell size of one state image.
    QSize CellSize() const;

    int CurrentState() const { return state_; }
    int PreviousState() const { return previousState_; }
    int FadeLevel() const { return fadeLevel_; }
    // The fade is on; it ticks only while the button is shown.
    bool IsFading() const { return fadeTimer_.IsRunning(); }
    bool IsFadeTicking() const { return fadeTimer_.IsTicking(); }

protected:
    // Paints the control onto the painter over its client rectangle.
    virtual void DoPaint(QPainter& painter);
    // Resizes the control so its client area is one cell, keeping its position.
    void ResizeToCell(QSize cell);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int NewState() const;
    void StepFade(std::uint32_t now);
    // Whether the key clicks the button (Enter or Space).
    bool IsClickKey(int key) const;

    // The click key pressed on the button and not released yet; 0 when none. It goes with the
    // focus: a release elsewhere, or after the focus came back, clicks nothing.
    int keyDown_ = 0;
    int id_;
    int imageId_;
    // Repaints while a fade runs; the paint steps the fade and stops it at its end.
    AnimationTimer fadeTimer_{this, [this] { update(); }};
};

}  // namespace Client
