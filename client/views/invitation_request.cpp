#include "client/views/invitation_request.h"

#include <QString>

#include "logic/model/friend.h"

namespace Client {
namespace {

// The status of a friend invited by e-mail who has no account yet.
constexpr int InvitedStatus = 3;

}  // namespace

bool InvitationRequest::TakeAnswer(const std::wstring& name) {
    if (address_.empty() || QString::fromStdWString(name).compare(QString::fromStdWString(address_),
                                                                  Qt::CaseInsensitive) != 0) {
        return false;
    }
    address_.clear();
    return true;
}

std::wstring InvitationRequest::SentText(const Logic::Friend& invited) {
    return invited.Status == InvitedStatus
               ? L"Email Invitation sent."
               : L"Invite to share photos has been sent. Awaiting approval.";
}

}  // namespace Client
