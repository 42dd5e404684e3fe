/*
 * Stacks overlay widgets above a drawing surface and turns window events, keys and mouse activity
 * into view changes and controller commands. A request to open or close goes out through the
 * controller and comes back as an event; OpenView or CloseView then changes stack_ and reports the
 * result to the controller. stack_ only borrows its pointers from overlays_, and its last entry is
 * the view that gets focus and dialog keys. The model and the controller are held weakly, so they
 * are locked at the point of use and may be gone. The event handlers call Repost first and stop if
 * it returns true, then run the base handler, then act.
 */
#include "client/canvas_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "client/model.h"
#include "client/user_idle.h"
#include "client/views/overlay_view.h"
#include "core/log/logger.h"
#include "engine/graphics/scene_manager.h"
#include "host/canvas_surface.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/slideshow/slide_manager.h"
#include "logic/store/guest_account.h"

namespace Client {
namespace {

// The timer period and the idle limit differ, so the bars leave at the first tick that finds
// enough idle time. With the last input 1.5 s into a period, the tick at 3 s sees 1.5 s and waits,
// and the tick at 6 s sees 4.5 s and hides them.
constexpr int IdleTimerMs = 3000;
constexpr unsigned IdleSeconds = 2;

using Engine::Graphics::Render::SceneManager;

}  // namespace

CanvasView::CanvasView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller,
                       QWidget* parent)
    : CompositeView(std::move(model), Logic::ViewId::Canvas, std::move(controller)),
      surface_(new CanvasSurface(this)) {
    setParent(parent);
    setFocusPolicy(Qt::StrongFocus);
    surface_->OnMouseMove = [this] { OnUserActivity(); };
    surface_->OnDoubleClick = [this] { OnDoubleClick(); };
    surface_->OnPictureChanged = [this] { OnPictureChanged(); };
    if (auto m = LockModel()) {
        m->Subscribe(this);
    }
    SceneManager::instance()->AddFrameListener(this);
    idleTimer_.setInterval(IdleTimerMs);
    connect(&idleTimer_, &QTimer::timeout, this, &CanvasView::OnIdleTimer);
    // The idle check runs only while the bars are shown: it has nothing to do once they are gone.
    connect(this, &CanvasView::ShowPanels, this, [this] {
        // Starting a running QTimer would begin its period again, so a running one is left alone.
        if (!idleTimer_.isActive()) {
            idleTimer_.start();
        }
    });
    idleTimer_.start();
    // A filter on the application object sees the events of every widget on this thread, which is
    // why eventFilter narrows them down itself.
    QApplication::instance()->installEventFilter(this);
}

// Undoes the registrations of the constructor while the members are still alive, so no event, tick
// or frame call reaches a half-destroyed canvas. Clearing stack_ deletes nothing: the overlays are
// child widgets, and Qt deletes them afterwards with their parent.
CanvasView::~CanvasView() {
    QApplication::instance()->removeEventFilter(this);
    idleTimer_.stop();
    if (auto m = LockModel()) {
        m->Unsubscribe(this);
    }
    SceneManager::instance()->RemoveFrameListener(this);
    stack_.clear();
}

void CanvasView::SetOverlay(Overlay slot, ComponentView* view) {
    if (view == nullptr) {
        return;
    }
    // For a slot not used before, the map creates a null entry; the reference then lets the
    // assignment below fill it.
    auto& current = overlays_[slot];
    if (current == view) {
        return;
    }
    // A view put in place of another: the one it replaces gets no more events and ends.
    if (current != nullptr) {
        ForgetChild(current);
        current->hide();
        delete current;
    }
    view->setParent(this);
    view->hide();
    current = view;
    AddChild(view);
}

// Goes from id to slot to view. Several ids share the MyLumivale slot, so asking for Share or
// Settings gives the same widget. Null means either an id without a slot or a slot not filled yet.
ComponentView* CanvasView::GetViewById(int id) const {
    static const std::map<int, Overlay> ids = {
        {Logic::ViewId::Login, Overlay::Login},
        {Logic::ViewId::Register, Overlay::Register},
        {Logic::ViewId::ResetPassword, Overlay::ResetPassword},
        {Logic::ViewId::Invite, Overlay::Invite},
        {Logic::ViewId::MyLumivale, Overlay::MyLumivale},
        {Logic::ViewId::Share, Overlay::MyLumivale},
        {Logic::ViewId::MyPhotos, Overlay::MyLumivale},
        {Logic::ViewId::Settings, Overlay::MyLumivale},
        {Logic::ViewId::Galleries, Overlay::MyLumivale},
        {Logic::ViewId::GuestLoginFail, Overlay::GuestLoginFail},
    };
    const auto slot = ids.find(id);
    if (slot == ids.end()) {
        return nullptr;
    }
    const auto view = overlays_.find(slot->second);
    return view == overlays_.end() ? nullptr : view->second;
}

// Gives the id the view reports for itself, not the id it was opened with; the two can differ for
// the sections that share one container.
int CanvasView::TopViewId() const {
    return stack_.empty() ? Logic::ViewId::None : stack_.back()->GetViewId();
}

bool CanvasView::IsUserAtWork() const {
    return std::any_of(stack_.begin(), stack_.end(), [](const ComponentView* view) {
        const auto* overlay = qobject_cast<const OverlayView*>(view);
        return overlay == nullptr || overlay->IsUserAtWork();
    });
}

void CanvasView::resizeEvent(QResizeEvent* event) {
    surface_->setGeometry(rect());
    surface_->lower();
    // Only the top overlay is laid out on a resize. One further down gets its layout when it
    // becomes the top, because ShowTopView calls Layout each time it shows a view.
    ShowTopView(true);
    QWidget::resizeEvent(event);
}

void CanvasView::ShowTopView(bool show) {
    if (stack_.empty()) {
        return;
    }
    ComponentView* top = stack_.back();
    if (show) {
        top->Layout();
        top->show();
        top->raise();
        if (QWidget* focus = top->GetFocusWindow()) {
            focus->setFocus();
        }
    } else {
        HideView(top);
    }
}

void CanvasView::HideView(ComponentView* view) {
    // The focus has to be read before hide(), since Qt takes it away from a hidden widget.
    // ShowTopView gives it back when the view is on top again.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && view->isAncestorOf(focus)) {
        view->SetFocusWindow(focus);
    }
    view->hide();
}

void CanvasView::OpenView(int id) {
    OnUserActivity();
    ComponentView* view = GetViewById(id);
    if (view == nullptr) {
        return;
    }
    if (!stack_.empty() && stack_.back() == view) {
        // The container on top asked for again by one of its sections: it switches to it.
        const auto container = overlays_.find(Overlay::MyLumivale);
        if (container != overlays_.end() && container->second == view) {
            if (auto controller = LockController()) {
                controller->NotifyWindowOpened(id);
            }
        }
        return;
    }
    // Registration opens over the view below without hiding it: with Login open, opening Register
    // leaves both visible. Opening any other view hides the one that was on top.
    if (!stack_.empty() && id != Logic::ViewId::Register) {
        HideView(stack_.back());
    }
    stack_.push_back(view);
    ViewManager::instance()->SetOpenCount(static_cast<int>(stack_.size()));
    ShowTopView(true);
    // Told last, so whoever reacts to the notification already finds the new view on top of the
    // stack and the new open count.
    if (auto controller = LockController()) {
        controller->NotifyWindowOpened(id);
    }
}

// Closes the top view only. With Login below Invite, a request to close Login is ignored and no
// notification follows; a request to close Invite removes it and shows Login again.
void CanvasView::CloseView(int id) {
    ComponentView* view = GetViewById(id);
    if (view == nullptr || stack_.empty() || stack_.back() != view) {
        return;
    }
    HideView(view);
    stack_.pop_back();
    if (stack_.empty()) {
        // With no overlay left the canvas takes the keyboard focus itself; ShowTopView below does
        // nothing on an empty stack.
        setFocus();
    }
    ViewManager::instance()->SetOpenCount(static_cast<int>(stack_.size()));
    ShowTopView(true);
    if (auto controller = LockController()) {
        controller->NotifyWindowClosed(id);
    }
}

void CanvasView::CloseAllViews() {
    auto controller = LockController();
    if (!controller) {
        return;
    }
    if (stack_.empty()) {
        // With nothing open there is still an answer, carrying the id None.
        controller->NotifyWindowClosed(Logic::ViewId::None);
        return;
    }
    // Each request closes the top view at once; one that does not (the dispatcher is closed)
    // ends the loop.
    while (!stack_.empty()) {
        const std::size_t before = stack_.size();
        // The id comes from the view itself and must lead back to the same view through
        // GetViewById, or CloseView ignores the request and the loop ends at the size check.
        controller->CloseWindow(stack_.back()->GetViewId());
        if (stack_.size() >= before) {
            core::log::write(4, L"CanvasView::CloseAllViews: a close request was not delivered.");
            break;
        }
    }
}

void CanvasView::OnKey(int key) {
    auto model = LockModel();
    auto controller = LockController();
    if (!model || !controller || model->IsContextEmpty()) {
        return;
    }
    switch (key) {
        case Qt::Key_Space: {
            auto context = model->GetUserContext();
            if (context && context->IsPlaying()) {
                controller->NavigatePause();
            } else {
                controller->NavigateStart();
            }
            break;
        }
        case Qt::Key_Left:
            controller->NavigatePrev();
            break;
        case Qt::Key_Right:
            controller->NavigateNext();
            break;
        default:
            break;
    }
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || stack_.empty()) {
        return false;
    }
    // Once per key: at the widget with the focus; without one, at the first widget of this
    // window that gets the key (a key taken there goes no further).
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    // One key press can pass here several times: for the window object (not a widget, so skipped),
    // for the focused widget (handled), and for its parents if that widget ignores it (skipped, as
    // they do not have the focus).
    if (widget == nullptr || widget->window() != window() ||
        (focus != nullptr && widget != focus)) {
        return false;
    }
    return PreTranslateKey(*static_cast<QKeyEvent*>(event));
}

bool CanvasView::PreTranslateKey(const QKeyEvent& event) {
    if (!stack_.empty()) {
        return stack_.back()->PreTranslateKey(event);
    }
    return ComponentView::PreTranslateKey(event);
}

// The child must lie inside the canvas, as mapTo requires. Positions are in logical pixels and the
// frame in device pixels, hence the ratio: at ratio 2, a 100x50 child at (10, 20) takes the frame
// area at (20, 40) of size 200x100, scaled back down to 100x50.
QPixmap CanvasView::PixelsUnder(const QWidget* child) const {
    QPixmap pixels(child->size());
    pixels.fill(Qt::black);
    const QImage& frame = surface_->Frame();
    if (!frame.isNull()) {
        const qreal ratio = surface_->devicePixelRatioF();
        const QRect area(child->mapTo(this, QPoint(0, 0)) * ratio, child->size() * ratio);
        QPainter painter(&pixels);
        painter.drawImage(QRect(QPoint(0, 0), child->size()), frame, area);
    }
    return pixels;
}

void CanvasView::OnPictureChanged() {
    if (!followPictures_) {
        return;
    }
    // Walks the whole stack, not just its top, because a view under Register can still be visible.
    for (ComponentView* view : stack_) {
        auto* overlay = qobject_cast<OverlayView*>(view);
        if (overlay != nullptr && overlay->isVisible()) {
            overlay->OnPixelsUnderChanged();
        }
    }
}

void CanvasView::OnUserActivity() {
    auto model = LockModel();
    // The idle test matters because OpenView calls this too: a view opened by the program while
    // the user is away does not bring the bars back. The flag is set before the signal, so a
    // nested call does not emit it twice.
    if (model && !model->PanelsShown && !IsUserIdle(IdleSeconds)) {
        model->PanelsShown = true;
        emit ShowPanels();
    }
}

void CanvasView::OnIdleTimer() {
    auto model = LockModel();
    if (!model) {
        return;
    }
    // With the bars gone there is nothing to check until they come back (ShowPanels).
    if (!model->PanelsShown) {
        idleTimer_.stop();
        return;
    }
    // This return and the next leave the timer running, unlike the one above, so a later tick
    // looks again once the overlays are closed or a slideshow plays.
    if (!stack_.empty()) {
        return;
    }
    auto context = model->GetUserContext();
    if (!context || !context->IsPlaying()) {
        return;
    }
    if (IsUserIdle(IdleSeconds)) {
        model->PanelsShown = false;
        idleTimer_.stop();
        emit HidePanels();
    }
}

void CanvasView::OnDoubleClick() {
    auto model = LockModel();
    auto controller = LockController();
    if (model && controller) {
        controller->ApplicationToggleWindowMode();
    }
}

void CanvasView::OnReset() {
    Logic::SlideManager::instance()->Clear();
}

void CanvasView::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    followPictures_ = false;
    auto model = LockModel();
    auto controller = LockController();
    if (model && controller) {
        // Runs after the base handler, so the open views are closed only once that has dealt with
        // the event.
        CloseAllViews();
        controller->NavigateStart();
    }
}

void CanvasView::OnEvent(const Logic::Event::AccountLogInFailed& event) {
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    followPictures_ = true;
    auto controller = LockController();
    if (!controller) {
        return;
    }
    if (event.GetLogin() == Logic::GetGuestLogin()) {
        CloseAllViews();
        controller->OpenGuestLoginFailWindow();
    } else {
        // A sign-in of a named account failed (at start, with its kept credential refused or
        // its folder unwritable, or once the service answers again): the sign-in view opens
        // with its address and says why; one open already keeps what the user typed there.
        AskToSignInAgain(event.GetLogin(), event.GetMessage());
    }
}

void CanvasView::OnEvent(const Logic::Event::AccountLogOutSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    followPictures_ = true;
    if (auto controller = LockController()) {
        // Closes a sign-in view that is already open as well, so the new one starts as the only
        // entry on the stack; AskToSignInAgain keeps it instead.
        CloseAllViews();
        controller->OpenLoginWindow();
    }
}

void CanvasView::OnEvent(const Logic::Event::WindowAboutOpened& event) {
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    OpenView(event.GetWindowId());
}

void CanvasView::OnEvent(const Logic::Event::WindowAboutClosed& event) {
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    CloseView(event.GetWindowId());
}

void CanvasView::OnEvent(const Logic::Event::WindowCloseAll& event) {
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    CloseAllViews();
}

// The message text itself decides what happens, by exact comparison with the two shared constants.
// Any other text does nothing here, and neither does a refused credential when the current account
// is the guest.
void CanvasView::OfferRoadOn(const std::wstring& message) {
    if (message == Logic::JoinServiceText) {
        if (auto controller = LockController()) {
            controller->OpenRegisterWindow();
        }
        return;
    }
    const auto model = LockModel();
    if (message != Logic::CredentialRefusedText || !model || model->IsContextEmpty()) {
        return;
    }
    const auto context = model->GetUserContext();
    if (context && !context->IsGuest()) {
        AskToSignInAgain(context->GetUid(), message);
    }
}

void CanvasView::AskToSignInAgain(const std::wstring& login, const std::wstring& message) {
    const auto model = LockModel();
    const auto controller = LockController();
    if (!model || !controller) {
        return;
    }
    // Only a sign-in view on top counts as open. With Register above it, both are closed and the
    // sign-in view opens afresh with the notice.
    if (TopViewId() == Logic::ViewId::Login) {
        return;  // already open: what the user types there is kept
    }
    // Stored before the window is requested, so the address and reason are in the model by the
    // time the sign-in view opens.
    model->Notice = {login, message};
    CloseAllViews();
    controller->OpenLoginWindow();
}

void CanvasView::OnEvent(const Logic::Event::FriendAddFailed& event) {
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    OfferRoadOn(event.GetMessage());
}

void CanvasView::OnEvent(const Logic::Event::GallerySubscribeFailed& event) {
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    OfferRoadOn(event.GetMessage());
}

void CanvasView::OnEvent(const Logic::Event::GalleryUnsubscribeFailed& event) {
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    OfferRoadOn(event.GetMessage());
}

void CanvasView::OnEvent(const Logic::Event::RecordPutFailed& event) {
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    // Narrower than the handlers above: JoinServiceText is ignored here, so a failed record never
    // opens registration.
    if (event.GetMessage() == Logic::CredentialRefusedText) {
        OfferRoadOn(event.GetMessage());
    }
}

}  // namespace Client
