#pragma once
// The slideshow canvas (view 1000): the drawing surface that fills the main window and, above it,
// the overlay views with the stack of open ones. Overlays open and close only on the window
// events; each completed open or close is answered with WindowOpened or WindowClosed, and the My
// Lumivale container asked for again while on top answers WindowOpened again (it switches to
// the section asked for). It slides the bars away after two idle seconds while a slideshow plays
// (its idle check runs only while the bars are shown) and brings them back on a mouse move,
// turns a double click into the windowed/full-screen switch and Space, Left and Right into
// slideshow commands; each new picture on the surface makes the open overlays compose their
// backgrounds again (a sign-out's blank canvas never leaves the last slide in their corners). While
// an overlay is open, key presses anywhere in the canvas's window go first to the top overlay's
// dialog keys. Interface thread; events from other threads re-post themselves. Overlay slots stay
// empty until their views exist; it leaves the dispatcher and the scene manager's listeners when
// destroyed.
#include <QTimer>
#include <deque>
#include <map>

#include "client/component_view.h"
#include "engine/graphics/renderable.h"

namespace Client {

class CanvasSurface;

// The overlay slots of the canvas, in child order.
enum class Overlay { Login, GuestLoginFail, Register, ResetPassword, Invite, MyLumivale };

class CanvasView : public CompositeView, public Engine::Graphics::Render::IFrameListener {
    Q_OBJECT
public:
    CanvasView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller,
               QWidget* parent = nullptr);
    ~CanvasView() override;

    // Puts a view into an overlay slot (hidden, as a child of the canvas, after the earlier ones);
    // the canvas owns it from then on. A view it replaces leaves the forwarding and ends.
    void SetOverlay(Overlay slot, ComponentView* view);
    ComponentView* GetViewById(int id) const;

    CanvasSurface* Surface() const { return surface_; }
    std::size_t OpenCount() const { return stack_.size(); }
    bool IsIdleCheckRunning() const { return idleTimer_.isActive(); }
    // The top open overlay's id, or 0.
    int TopViewId() const;
    // Whether the user works in one of the open views (OverlayView::IsUserAtWork; any other
    // view counts as work).
    bool IsUserAtWork() const;

    void ShowTopView(bool show);
    void CloseAllViews();
    // Space, Left and Right on key release, with an account context.
    void OnKey(int key);
    void OnUserActivity();
    void OnIdleTimer();
    void OnDoubleClick();
    // Hands a key press to the top open overlay's dialog keys; true when it took the key.
    bool PreTranslateKey(const QKeyEvent& event) override;
    // The last slideshow frame under a child (black when there is none yet).
    QPixmap PixelsUnder(const QWidget* child) const override;
    // The picture under the overlays changed: the open ones compose their backgrounds again.
    void OnPictureChanged();

    // Frame listener.
    void OnFrameBegin() override {}
    void OnFrameEnd() override {}
    void OnReset() override;

    using CompositeView::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogInFailed& event) override;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;
    void OnEvent(const Logic::Event::WindowAboutOpened& event) override;
    void OnEvent(const Logic::Event::WindowAboutClosed& event) override;
    void OnEvent(const Logic::Event::WindowCloseAll& event) override;
    void OnEvent(const Logic::Event::FriendAddFailed& event) override;
    void OnEvent(const Logic::Event::GallerySubscribeFailed& event) override;
    void OnEvent(const Logic::Event::GalleryUnsubscribeFailed& event) override;
    void OnEvent(const Logic::Event::RecordPutFailed& event) override;

signals:
    // The bars should slide away (1038) or come back (1039).
    void HidePanels();
    void ShowPanels();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenView(int id);
    void CloseView(int id);
    void HideView(ComponentView* view);
    // A change the service refused: the guest is offered registration; another account whose
    // credential was refused is led to the sign-in view with its address and the reason.
    void OfferRoadOn(const std::wstring& message);
    // Opens the sign-in view with the account's address and the reason (unless it is open).
    void AskToSignInAgain(const std::wstring& login, const std::wstring& message);

    CanvasSurface* surface_;
    // Children of the canvas, owned by it.
    std::map<Overlay, ComponentView*> overlays_;
    std::deque<ComponentView*> stack_;
    QTimer idleTimer_;
    // Signed out (or a sign-in failed): the slide under the open overlays has gone, so each new
    // picture is composed into them again until an account signs in. While an account plays, an
    // open overlay keeps the frame it opened over and no frame costs a composition.
    bool followPictures_ = false;
};

}  // namespace Client
