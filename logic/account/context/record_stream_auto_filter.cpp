/*
 * Runs a stream query against whichever account context the provider holds at the moment of the
 * call, so one filter object stays usable after the account changes. Nothing is cached here:
 * GetRecords locks the weak provider, takes its context and hands itself over as the criteria.
 */
#include "logic/account/context/record_stream_auto_filter.h"

#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"

namespace Logic {

RecordStreamAutoFilter::RecordStreamAutoFilter(std::wstring owner,
                                               std::weak_ptr<IRecordCacheProvider> provider)
    : RecordStreamAutoFilter(std::move(owner), RecordStreamType::Original, 0, std::move(provider)) {
}

RecordStreamAutoFilter::RecordStreamAutoFilter(std::wstring owner, RecordStreamType type,
                                               int generation,
                                               std::weak_ptr<IRecordCacheProvider> provider)
    : RecordStreamFilter(std::move(owner), std::move(type), generation),
      Provider(std::move(provider)) {}

std::vector<std::shared_ptr<RecordStream>> RecordStreamAutoFilter::GetRecords() {
    const auto provider = Provider.lock();
    if (!provider) {
        return {};
    }
    // One copy of the current context: it may be replaced on another thread meanwhile.
    const auto context = provider->GetUserContext();
    // A context with an empty uid counts as no account and gives an empty list, not an error.
    if (!context || context->GetUid().empty()) {
        return {};
    }
    return context->GetRecordStreams(*this);
}

}  // namespace Logic
