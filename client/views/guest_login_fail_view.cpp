/*
 * Shows why the guest's sign-in failed and queues another sign-in when Retry is pressed. The
 * button doubles as the progress mark: it is disabled while an attempt runs and enabled again by a
 * failure or by opening the view. A second flag, retrying_, records that the attempt is this
 * view's own guest retry, and the success handler relies on it.
 */
#include "client/views/guest_login_fail_view.h"

#include <QLabel>

#include "client/model.h"
#include "host/startup.h"
#include "logic/account/context/remembered_account.h"
#include "logic/account/jobs/controller.h"
#include "logic/store/guest_account.h"

namespace Client {

GuestLoginFailView::GuestLoginFailView(std::weak_ptr<Model> model,
                                       std::weak_ptr<Logic::Controller> controller)
    : OverlayView(std::move(model), ViewId, std::move(controller), 182) {
    MakeTitle(QStringLiteral("Lumivale Error"), 1);
    retry_ = MakeButton(RetryButton, 130);
    SetFocusWindow(retry_);
    MakeMessage(7)->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void GuestLoginFailView::Layout() {
    if (!LockModel()) {
        return;
    }
    OverlayView::Layout();
    Place(retry_, 260, 86);
    Place(MessageLabel(), 20, 40, 280, 80);
    // The label spans x 20 to 300 and y 40 to 120, which takes in the button's corner at 260, 86;
    // lowered, it stays behind the button and does not take its clicks.
    MessageLabel()->lower();
}

void GuestLoginFailView::Command(int id) {
    const auto controller = LockController();
    const auto model = LockModel();
    if (id != RetryButton || !controller || !model || !retry_->isEnabled()) {
        return;
    }
    // Disabled before queueing, so a second command meets the check above and cannot queue a
    // second sign-in.
    retry_->setEnabled(false);
    // The remembered account first: the guest stood in only because its sign-in failed.
    if (const std::wstring remembered = RememberedLogin(); !remembered.empty()) {
        // The login is captured by value because the function runs after this call has returned.
        QueueSignIn(L"RememberedRetryIOReq", model, controller, remembered,
                    [remembered](const std::shared_ptr<ProviderModel>& m) {
                        return MakeAccountContext(m, remembered, std::wstring());
                    });
        return;
    }
    // Set on the guest path only; the remembered account's path returns earlier.
    retrying_ = true;
    QueueSignIn(L"GuestRetryIOReq", model, controller, Logic::GetGuestLogin(),
                [](const std::shared_ptr<ProviderModel>& m) {
                    return MakeAccountContext(m, Logic::GetGuestLogin(), Logic::GetGuestPassword());
                });
}

void GuestLoginFailView::OnEvent(const Logic::Event::AccountLogInStarted& event) {
    if (Repost(event)) {
        return;
    }
    retry_->setEnabled(false);
}

void GuestLoginFailView::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    // A guest sign-in that this view did not start leaves the remembered account as it is.
    if (retrying_ && event.GetLogin() == Logic::GetGuestLogin()) {
        Logic::RememberAccount(event.GetLogin(), nullptr);
    }
    retrying_ = false;
}

void GuestLoginFailView::OnEvent(const Logic::Event::AccountLogInFailed& event) {
    if (Repost(event)) {
        return;
    }
    // Any account's failure frees the button, but only the guest's replaces the message and ends
    // the guest retry.
    retry_->setEnabled(true);
    if (event.GetLogin() == Logic::GetGuestLogin()) {
        retrying_ = false;
        SetMessage(event.GetMessage());
    }
}

void GuestLoginFailView::OnEvent(const Logic::Event::WindowOpened& event) {
    // The id is compared first, so openings of other windows are not re-posted for nothing.
    if (event.GetWindowId() != ViewId || Repost(event)) {
        return;
    }
    retry_->setEnabled(true);
}

}  // namespace Client
