#pragma once
// The invitation overlay (view 1017), "Invite friends to share": an address box and "Invite",
// which asks the service to share with that address (an existing member gets a sharing request,
// a new address an e-mailed invitation). Invite is enabled while the box has text, the service
// is reachable and no invitation of this view waits for its answer; only the answer for the
// address this view sent changes its message; an address longer than the box holds is refused
// with a message, never cut. The box takes the focus when the view opens; another account finds
// it empty.
// Interface thread; handlers called elsewhere re-post themselves; an expired model or
// controller makes commands do nothing.
#include "client/views/invitation_request.h"
#include "client/views/overlay_view.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class InviteView : public OverlayView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::Invite;
    enum Control : int { CloseButton = 2, EmailBox = 122, InviteButton = 130 };

    InviteView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    void Layout() override;
    void Command(int id) override;
    // Enter invites (command 130) while Invite is enabled; Escape closes.
    void OnDialogCommand(int id) override;
    QLineEdit* Email() const { return email_; }
    GdiUIEmphasizedButton* Invite() const { return invite_; }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::WindowOpened& event) override;
    void OnEvent(const Logic::Event::FriendAddSucceeded& event) override;
    void OnEvent(const Logic::Event::FriendAddFailed& event) override;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override;
    // Another account starts with an empty box and no message.
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;

private:
    void UpdateInvite();

    QLineEdit* email_;
    GdiUIEmphasizedButton* invite_;
    GdiUIEmphasizedButton* close_;
    InvitationRequest request_;
};

}  // namespace Client
