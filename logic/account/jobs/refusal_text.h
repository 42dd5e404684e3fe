#pragma once
// The words a job gives when the service refuses a change with HTTP status 403. The service
// refuses the shared guest account such changes by design, so the guest is invited to join; any
// other account was refused its credential (its password was changed from another computer, or
// the service no longer knows it), so it is asked to sign in again. Plain functions, any thread;
// nothing throws.
#include <string>

namespace Logic {

class UserContext;

inline constexpr wchar_t JoinServiceText[] =
    L"Join Lumivale (it's free) to share favorite photos with friends.";
inline constexpr wchar_t CredentialRefusedText[] =
    L"Your password is no longer accepted. Please sign in again.";

// JoinServiceText for the guest account (or no account), CredentialRefusedText for any other.
std::wstring RefusalText(const UserContext* context);

}  // namespace Logic
