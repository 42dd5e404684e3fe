#pragma once
// The words a job gives when the service refuses a change with HTTP status 403. The service
// refuses the shared guest account such changes by design, so the guest is invited to join; any
// other account was refused its credential (its password was changed from another computer, or
// the service no longer knows it), so it is asked to sign in again. Also the words for a photo
// list that could not be read because the reply passed one of its bounds: the user is told whose
// photos and, in plain words, why; the reply's own text (which element, which bound) is only
// for the log. Plain functions, any thread; nothing throws but for memory exhaustion.
#include <cstddef>
#include <string>
#include <vector>

namespace Logic {

class UserContext;

inline constexpr wchar_t JoinServiceText[] =
    L"Join Lumivale (it's free) to share favorite photos with friends.";
inline constexpr wchar_t CredentialRefusedText[] =
    L"Your password is no longer accepted. Please sign in again.";

// JoinServiceText for the guest account (or no account), CredentialRefusedText for any other.
std::wstring RefusalText(const UserContext* context);

// A photo list that could not be read: whose photos (a friend's address, or a gallery), then why.
inline constexpr wchar_t ListUnreadableText[] = L"The photos of %s could not be read: %s";
// Why, for a value past its length bound, an element with more parts than read, or a list past
// what is read in all.
inline constexpr wchar_t DetailTooLongText[] =
    L"one of their details is longer than Lumivale accepts.";
inline constexpr wchar_t TooManyDetailsText[] =
    L"one of their photos has more details than Lumivale accepts.";
inline constexpr wchar_t ListTooLargeText[] = L"their list is larger than Lumivale reads.";
// Why, for a friend's list that fits by itself but not beside the lists the sign-in already holds.
inline constexpr wchar_t ListsTogetherTooLargeText[] =
    L"with the other photo lists of this sign-in, they are more than Lumivale reads at once.";

// The plain reason for a reply's refusal (its text as the reply reader refused it).
std::wstring ListRefusalReason(const std::wstring& refusal);

// A photo list left out: whose, and the plain reason (one of the reasons above).
struct UnreadableList {
    std::wstring Owner;
    std::wstring Reason;
};
// The owners one sentence names; the others are counted (OthersText, OneOtherText).
inline constexpr std::size_t OwnersNamedAtMost = 3;
inline constexpr wchar_t OthersText[] = L"%s others";
inline constexpr wchar_t OneOtherText[] = L"1 other";
// The one message for the lists a sign-in left out: a sentence (ListUnreadableText) for each
// reason, in the order the reasons first came, naming its owners in the order they came
// ("a, b and c"), the first OwnersNamedAtMost of them and how many others.
std::wstring UnreadableMessage(const std::vector<UnreadableList>& lists);

}  // namespace Logic
