#pragma once
// The overlay the canvas opens when the guest account's sign-in failed (view 1027): the failure
// text and "Retry", which signs in the remembered account with its kept credential when one is
// remembered (the guest stood in for it), else the guest account again with its own stored
// settings (the context is built on the job worker thread). The guest becomes the remembered
// account only once its sign-in succeeded, so a retry never loses a real remembered account.
// Interface thread; handlers called elsewhere re-post themselves; an expired model or controller
// makes Retry do nothing.
#include "client/views/overlay_view.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class GuestLoginFailView : public OverlayView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::GuestLoginFail;
    static constexpr int RetryButton = 1;

    GuestLoginFailView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    void Layout() override;
    void Command(int id) override;
    // Only says why; a sign-in may close it.
    bool IsUserAtWork() const override { return false; }
    GdiUIEmphasizedButton* Retry() const { return retry_; }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInStarted& event) override;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogInFailed& event) override;
    void OnEvent(const Logic::Event::WindowOpened& event) override;

private:
    GdiUIEmphasizedButton* retry_;
    bool retrying_ = false;
};

}  // namespace Client
