/*
 * Joins an address box and two buttons to an InvitationRequest, which decides when an invitation
 * can go and which answers belong to this view. Typing, opening the view and connection changes
 * all lead to UpdateInvite; the button and Enter both lead to Command. The text shown comes from
 * the request's refusal, the friend's status or the failure event.
 */
#include "client/views/invite_view.h"

#include <QLabel>
#include <QLineEdit>

#include "client/model.h"
#include "logic/account/jobs/controller.h"
#include "logic/model/friend.h"

namespace Client {
namespace {

constexpr int InviteBackground = 182;

}  // namespace

InviteView::InviteView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller)
    : OverlayView(std::move(model), ViewId, std::move(controller), InviteBackground) {
    MakeTitle(QStringLiteral("Invite friends to share"), 2);
    email_ = MakeBox(kBoxTakes, false);
    email_->setPlaceholderText(QStringLiteral("email address"));
    SetFocusWindow(email_);
    invite_ = MakeButton(InviteButton, 127);
    close_ = MakeButton(CloseButton, 104);
    MakeMessage(7);
    // Must precede the first UpdateInvite, since the request uses both pointers unchecked.
    request_.Bind(email_, invite_);
    setTabOrder(email_, invite_);
    connect(email_, &QLineEdit::textChanged, this, [this] { UpdateInvite(); });
    // An untouched box sends no textChanged, so the button's first state is set here: disabled, as
    // the box is empty.
    UpdateInvite();
}

void InviteView::Layout() {
    if (!LockModel()) {
        return;
    }
    OverlayView::Layout();
    Place(close_, 260, 86);
    Place(invite_, 260, 44);
    // The box ends at x 254, 6 short of the buttons, and at y 66, 6 above the message.
    Place(email_, 12, 44, 242, 22);
    // Two lines of the message fit between the box and the bottom edge.
    Place(MessageLabel(), 8, 72, 250, 40);
}

void InviteView::UpdateInvite() {
    request_.UpdateButton(LockModel());
}

void InviteView::OnDialogCommand(int id) {
    if (id == kCommandOk) {
        // Enter takes the button's path; while Invite is disabled, Send finds that nothing can go
        // and does nothing.
        Command(InviteButton);
    } else {
        OverlayView::OnDialogCommand(id);
    }
}

void InviteView::Command(int id) {
    const auto controller = LockController();
    if (!controller) {
        return;
    }
    if (id == CloseButton) {
        controller->CloseInviteWindow();
    } else if (id == InviteButton) {
        if (const std::wstring refusal = request_.Send(LockModel(), *controller);
            !refusal.empty()) {
            // Only a refusal is shown here; after a successful Send the message waits for the
            // answer.
            SetRefusal(refusal, email_);
        }
    }
}

void InviteView::OnEvent(const Logic::Event::WindowOpened& event) {
    if (event.GetWindowId() != ViewId || Repost(event)) {
        return;
    }
    // Clears the old message but not the request: an invitation still awaiting its answer keeps
    // the button disabled after reopening.
    SetMessage({});
    UpdateInvite();
}

void InviteView::OnEvent(const Logic::Event::FriendAddSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    // Answers to invitations sent elsewhere fail this test and leave the message alone.
    if (request_.TakeAnswer(event.GetFriend().Name, LockModel())) {
        SetMessage(InvitationRequest::SentText(event.GetFriend()));
    }
}

void InviteView::OnEvent(const Logic::Event::FriendAddFailed& event) {
    if (Repost(event)) {
        return;
    }
    // Ends the wait but keeps the box's text, so the same address can be sent again.
    if (request_.TakeAnswer(event.GetFriend().Name, LockModel())) {
        SetMessage(event.GetMessage());
    }
}

void InviteView::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    // Drops the awaited address too, so a late answer meant for the previous account is not taken.
    request_.Reset(LockModel());
    SetMessage({});
}

void InviteView::OnEvent(const Logic::Event::AccountLogOutSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    request_.Reset(LockModel());
    SetMessage({});
}

void InviteView::OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) {
    if (Repost(event)) {
        return;
    }
    // The state is read afresh from the model, not from the event.
    UpdateInvite();
}

}  // namespace Client
