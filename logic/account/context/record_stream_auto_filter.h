#pragma once
// The playlist's filter over the provider's current account context: it answers GetRecords with
// the streams that the context's record cache selects for its owner, type and generation. Holds
// the provider weakly; without a provider or an account context it selects nothing. Built on one
// thread and only read afterwards; GetRecords runs on the caller's thread and never throws on its
// own account.
#include <memory>
#include <string>
#include <vector>

#include "logic/model/record_stream_filter.h"

namespace Logic {

class IRecordCacheProvider;

class RecordStreamAutoFilter : public RecordStreamFilter {
public:
    RecordStreamAutoFilter(std::wstring owner, RecordStreamType type, int generation,
                           std::weak_ptr<IRecordCacheProvider> provider);
    // The owner's original photos, generation 0.
    RecordStreamAutoFilter(std::wstring owner, std::weak_ptr<IRecordCacheProvider> provider);

    std::vector<std::shared_ptr<RecordStream>> GetRecords() override;

    std::weak_ptr<IRecordCacheProvider> Provider;
};

}  // namespace Logic
