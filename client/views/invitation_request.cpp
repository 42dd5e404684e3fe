/*
 * Tracks one invitation at a time through a single piece of state, address_: while it holds text
 * an answer is awaited and CanSend refuses another. Send fills it; a matching answer or Reset
 * empties it, and each of them then refreshes the button.
 */
#include "client/views/invitation_request.h"

#include <QLineEdit>
#include <QString>

#include "client/model.h"
#include "client/views/text_limits.h"
#include "core/format.h"
#include "logic/account/jobs/controller.h"
#include "logic/model/friend.h"

namespace Client {
namespace {

// The status of an accepted friend, and of a friend invited by e-mail who has no account yet.
constexpr int AuthorizedStatus = 1;
constexpr int InvitedStatus = 3;

}  // namespace

bool InvitationRequest::CanSend(const std::shared_ptr<Model>& model) const {
    return model && address_.empty() && !box_->text().isEmpty() && model->IsConnected();
}

void InvitationRequest::UpdateButton(const std::shared_ptr<Model>& model) const {
    if (model) {
        button_->setEnabled(CanSend(model));
    }
}

std::wstring InvitationRequest::Send(const std::shared_ptr<Model>& model,
                                     Logic::Controller& controller) {
    // Checked again here because a caller can get this far without the button, as Enter does in
    // the invitation overlay. The empty result also stands for nothing sent.
    if (!CanSend(model)) {
        return {};
    }
    // A refusal leaves address_ empty, so the button stays enabled and a shortened address can go
    // at once.
    if (std::wstring refusal = TooLong(box_); !refusal.empty()) {
        box_->setFocus();
        return refusal;
    }
    const std::wstring address = box_->text().toStdWString();
    // Stored before the request goes out, so even an immediate answer finds the address to match.
    address_ = address;
    UpdateButton(model);
    controller.FriendAdd(address);
    return {};
}

void InvitationRequest::Reset(const std::shared_ptr<Model>& model) {
    address_.clear();
    box_->clear();
    UpdateButton(model);
}

std::wstring InvitationRequest::TooLong(const QLineEdit* box) {
    return TooLongText(box, L"The email address", kAddressBoxLimit);
}

bool InvitationRequest::TakeAnswer(const std::wstring& name, const std::shared_ptr<Model>& model) {
    // The empty check comes first, or an answer without a name would match when nothing is
    // awaited. Sent as "Ann" and answered as "ann" is a match.
    if (address_.empty() || QString::fromStdWString(name).compare(QString::fromStdWString(address_),
                                                                  Qt::CaseInsensitive) != 0) {
        return false;
    }
    address_.clear();
    UpdateButton(model);
    return true;
}

std::wstring InvitationRequest::SentText(const Logic::Friend& invited) {
    if (invited.Status == AuthorizedStatus) {
        // The friend had asked first: sharing starts at once.
        return core::format(L"You are now sharing photos with %s.", invited.Name);
    }
    return invited.Status == InvitedStatus
               ? L"Email Invitation sent."
               : L"Invite to share photos has been sent. Awaiting approval.";
}

}  // namespace Client
