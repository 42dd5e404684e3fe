#include "logic/account/context/connection_text.h"

#include "logic/account/context/record_cache_provider.h"

namespace Logic {

const wchar_t* NotConnectedReason(const IRecordCacheProvider& provider) {
    return provider.IsUnverified() ? SessionUnverifiedText : nullptr;
}

const wchar_t* NotConnectedText(const IRecordCacheProvider& provider, const wchar_t* offline) {
    const wchar_t* reason = NotConnectedReason(provider);
    return reason != nullptr ? reason : offline;
}

}  // namespace Logic
