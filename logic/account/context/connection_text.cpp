/*
 * Chooses and shortens the sentences shown while the service is not connected.
 */
#include "logic/account/context/connection_text.h"

#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"

namespace Logic {

std::wstring NotConnectedReason(const IRecordCacheProvider& provider) {
    // The unverified identity takes precedence over a sign-in refusal.
    return provider.IsUnverified() ? SessionUnverifiedText : provider.GetSignInRefusal();
}

std::wstring NotConnectedText(const IRecordCacheProvider& provider, const wchar_t* offline) {
    std::wstring reason = NotConnectedReason(provider);
    return reason.empty() ? std::wstring(offline) : reason;
}

bool IsNotConnectedText(const std::wstring& text) {
    // Whole-text comparison, so a headline made by ReasonHeadline does not match.
    return text == SessionUnverifiedText || text == ServiceTroubleText;
}

std::wstring ReasonHeadline(const std::wstring& reason) {
    const std::size_t end = reason.find(L". ");
    if (end == std::wstring::npos) {
        return reason;
    }
    // "No link. Try later." becomes "No link" plus the ellipsis.
    return reason.substr(0, end) + L"\u2026";
}

}  // namespace Logic
