#include "logic/account/jobs/refusal_text.h"

#include "core/format.h"
#include "logic/account/context/user_context.h"

namespace Logic {

std::wstring RefusalText(const UserContext* context) {
    if (context == nullptr || context->IsGuest()) {
        return JoinServiceText;
    }
    return CredentialRefusedText;
}

std::wstring ListRefusalReason(const std::wstring& refusal) {
    // The reply reader says "is longer than" for a value past its bound and "has more than" or
    // "holds more than" for an element with too many attributes or children; anything else is
    // the list's size.
    if (refusal.find(L"is longer than") != std::wstring::npos) {
        return DetailTooLongText;
    }
    if (refusal.find(L"has more than") != std::wstring::npos ||
        refusal.find(L"holds more than") != std::wstring::npos) {
        return TooManyDetailsText;
    }
    return ListTooLargeText;
}

std::wstring ListUnreadableSentence(const std::wstring& owner, const std::wstring& refusal) {
    return core::format(ListUnreadableText, owner, ListRefusalReason(refusal));
}

}  // namespace Logic
