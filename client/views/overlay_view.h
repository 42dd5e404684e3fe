#pragma once
// The common part of the overlays the canvas shows over the slideshow (sign-in, guest failure,
// registration, password reset, invitation): a panel the size of its background picture, centred
// in the canvas, painted over the pixels under it; its labels, boxes and emphasized buttons made
// from one set of helpers; commands from the buttons and the dialog keys funnelled into Command,
// where the keyboard's command 1 obeys the enabled state of the button it stands for; a title in
// the title band, inset from the frame's rounded edge; and a message label. Owns its controls (Qt
// children; the buttons also through shared pointers). User-interface thread; event handlers of the
// concrete views re-post themselves there.
#include <QImage>
#include <QPixmap>
#include <memory>
#include <vector>

#include "client/component_view.h"
#include "client/controls/button_kinds.h"
#include "client/views/text_limits.h"

class QLabel;
class QLineEdit;

namespace Client {

class OverlayView : public ComponentView {
    Q_OBJECT
public:
    OverlayView(std::weak_ptr<Model> model, int viewId, std::weak_ptr<Logic::Controller> controller,
                int backgroundPicture);

    // Sizes the view to its picture and centres it in the parent (clamped to the parent).
    void Layout() override;
    // Enter gives command 1 only while its button is enabled; Escape always gives command 2.
    void OnDialogCommand(int id) override;
    // The pixels under the view changed: composes its background again from them.
    void OnPixelsUnderChanged();
    // A button or the dialog keys asked for a command.
    virtual void Command(int id) = 0;
    // Whether the user works in the view, so that a sign-in nobody asked for there, which would
    // close it, waits (ServiceWait): an open overlay is theirs unless it says otherwise.
    virtual bool IsUserAtWork() const { return true; }

    QLabel* MessageLabel() const { return message_; }
    // The view's title, or null when it has none.
    QLabel* TitleLabel() const { return title_; }
    // The title's distance from the panel's left and right edges: past the rounded corner.
    static constexpr int TitleInset = 14;
    // The first button made with the id, or null.
    GdiUIEmphasizedButton* ButtonById(int id) const;

protected:
    // The title label; Layout places it in the title band. Made once.
    QLabel* MakeTitle(const QString& text, int font,
                      Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    QLabel* MakeLabel(const QString& text, int font,
                      Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    // A box of one line: line breaks that reach it are taken out (KeepOneLine), except in a box
    // whose reader makes them spaces itself (`keepBreaks`, the photo title).
    QLineEdit* MakeBox(int maxLength, bool password, int font = 4, bool keepBreaks = false);
    // An emphasized button whose clicks give Command(id); the caption is a string resource.
    GdiUIEmphasizedButton* MakeButton(int id, int textId);
    // The message label (control 121) in a font; created once.
    QLabel* MakeMessage(int font);
    void SetMessage(const std::wstring& text);
    // Shows a refusal of what a box of this view holds: it goes as soon as the user changes that
    // box (or another message takes its place).
    void SetRefusal(const std::wstring& text, QLineEdit* box);
    // Places a control at (x, y), at the size given or its own (0 x 0), and shows it.
    void Place(QWidget* child, int x, int y, int cx = 0, int cy = 0, bool visible = true);
    // Makes the panel `extra` pixels taller than its picture (0: the picture's height): the
    // picture's row at `stretchY`, a plain row of the panel, is repeated to fill the added height.
    // Layout then sizes the view to it.
    void StretchPanel(int extra, int stretchY);
    // What the concrete view paints over the background (marks); nothing here.
    virtual void PaintOver(QPainter& /*painter*/) {}
    // The view was hidden: password boxes are emptied here by the views that have them.
    virtual void OnHidden() {}
    // The message label's text changed (SetMessage, SetRefusal, or its refusal went): a view
    // that sizes itself to the message lays itself out again here; nothing here.
    virtual void OnMessageChanged() {}
    // Renders again the parts that carry the pixels under them (the check box).
    virtual void RefreshBackgrounds() {}

    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QImage picture_;          // the background picture as loaded
    QImage background_;       // the picture at the panel's height
    QPixmap cache_;           // the pixels under the view with the picture; null: compose again
    bool recompose_ = false;  // a new composition is queued
    QLabel* message_ = nullptr;
    QLabel* title_ = nullptr;
    QLineEdit* refused_ = nullptr;  // the box the message refuses; null for any other message
    std::vector<GdiUIEmphasizedButton*> buttons_;
};

}  // namespace Client
