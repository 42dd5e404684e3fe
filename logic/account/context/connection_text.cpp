#include "logic/account/context/connection_text.h"

#include "logic/account/context/record_cache_provider.h"

namespace Logic {

std::wstring NotConnectedReason(const IRecordCacheProvider& provider) {
    return provider.IsUnverified() ? SessionUnverifiedText : provider.GetSignInRefusal();
}

std::wstring NotConnectedText(const IRecordCacheProvider& provider, const wchar_t* offline) {
    std::wstring reason = NotConnectedReason(provider);
    return reason.empty() ? std::wstring(offline) : reason;
}

}  // namespace Logic
