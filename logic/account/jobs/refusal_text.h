#pragma once
// The words a job gives when the service refuses a change with HTTP status 403. The service
// refuses the shared guest account such changes by design, so the guest is invited to join; any
// other account was refused its credential (its password was changed from another computer, or
// the service no longer knows it), so it is asked to sign in again. Also the words for a photo
// list that could not be read because of its reply (an error, a bound passed, a reply that cannot
// be read): the user is told whose photos and, in plain words, why; the reply's own text (which
// element, which bound) is only for the log. Plain functions, any thread; nothing throws but for
// memory exhaustion.
#include <cstddef>
#include <exception>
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
// A list that fits by itself but not beside the photos the account holds already (the sign-in's
// budget, which holds for the whole session) is not unreadable: it is left out, and said so.
inline constexpr wchar_t ListLeftOutText[] = L"The photos of %s are not shown: %s";
inline constexpr wchar_t ListsTogetherTooLargeText[] =
    L"with the photos already here, there would be too many together for Lumivale to show.";
// Why, for a list the service answered with an error (a failing status, or an error in its reply).
inline constexpr wchar_t ListNotSentText[] = L"Lumivale could not send them just now.";
// Why, for a reply that is not well-formed, or not of the kind asked for.
inline constexpr wchar_t ListNotReadableText[] = L"their list came in a form Lumivale cannot read.";
// Why, for a photo in the list without a detail every photo has (its owner, its id, its type).
inline constexpr wchar_t PhotoIncompleteText[] =
    L"one of their photos lacks details Lumivale needs.";

// The sentence that names the owners of lists left out for one reason: ListLeftOutText for the
// lists too many together (ListsTogetherTooLargeText), ListUnreadableText for any other reason.
std::wstring LeftOutSentence(const std::wstring& owners, const std::wstring& reason);
// True for such a sentence of lists too many together.
bool IsLeftOutTogether(const std::wstring& sentence);

// The plain reason for a reply's refusal (its text as the reply reader refused it).
std::wstring ListRefusalReason(const std::wstring& refusal);

// The plain reason a photo list could not be read when the failure is the list's own, after the
// service answered: an error status (but 403, the credential refused), an error in the reply, a
// reply past a bound or beside the others past the sign-in's budget, one not well-formed or
// lacking what a photo needs. Empty for any other failure: the service not reached (connection,
// time-out, identity), the request cancelled, or a failure of this computer. Call it while the
// failure is being handled, or with its exception_ptr.
std::wstring ListFailureReason(const std::exception_ptr& failure);

// A photo list left out: whose, and the plain reason (one of the reasons above).
struct UnreadableList {
    std::wstring Owner;
    std::wstring Reason;
};
// The owners one sentence names; the others are counted (OthersText, OneOtherText).
inline constexpr std::size_t OwnersNamedAtMost = 3;
inline constexpr wchar_t OthersText[] = L"%s others";
inline constexpr wchar_t OneOtherText[] = L"1 other";
// The one message for the lists a sign-in left out: a sentence (LeftOutSentence) for each
// reason, in the order the reasons first came, naming its owners in the order they came
// ("a, b and c"), the first OwnersNamedAtMost of them and how many others.
std::wstring UnreadableMessage(const std::vector<UnreadableList>& lists);

}  // namespace Logic
