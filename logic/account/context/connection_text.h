#pragma once
// What the programs say while they are not connected to the service, decided here once for every
// place that shows it (My Lumivale's status strip, the bar under the slideshow, the tray tip, the
// message pop-up, the screensaver's message): a service whose identity could not be verified (its
// certificate) is said to be so, in the one sentence below everywhere; so is why the last sign-in
// stopped when a photo list was refused for its size (the sign-in's own failure text); a service
// that merely cannot be reached keeps each place's own words. Plain reads of the provider's
// state; any thread.
#include <string>

namespace Logic {

class IRecordCacheProvider;

// Why a signed-in session is not connected when the service's certificate did not verify.
inline constexpr wchar_t SessionUnverifiedText[] =
    L"Lumivale is not connected: the identity of the Lumivale service could not be verified, so "
    L"nothing was sent to it. Check your computer's date and time, or try another network.";

// The line under the sign that stands for a photo not fetched for that reason.
inline constexpr wchar_t PhotoUnverifiedNote[] =
    L"This photo could not be fetched: the identity of the Lumivale service could not be verified.";

// SessionUnverifiedText while the provider's service could not be verified, else why the last
// sign-in stopped (IRecordCacheProvider::GetSignInRefusal), else empty.
std::wstring NotConnectedReason(const IRecordCacheProvider& provider);
// What a place says while not connected: the reason above when there is one, else its own
// text for a service that cannot be reached.
std::wstring NotConnectedText(const IRecordCacheProvider& provider, const wchar_t* offline);

// True for the texts that say the service is not in use (the identity reason, or the service
// in trouble or out of reach), which are no longer true once the connection returns.
bool IsNotConnectedText(const std::wstring& text);

// The first sentence of a reason, for a place too small for the whole: up to the first full stop
// followed by a space; when more follows, an ellipsis takes that full stop's place. A reason of
// one sentence is returned whole.
std::wstring ReasonHeadline(const std::wstring& reason);

}  // namespace Logic
