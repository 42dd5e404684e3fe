#include "logic/account/jobs/refusal_text.h"

#include "logic/account/context/user_context.h"

namespace Logic {

std::wstring RefusalText(const UserContext* context) {
    if (context == nullptr || context->IsGuest()) {
        return JoinServiceText;
    }
    return CredentialRefusedText;
}

}  // namespace Logic
