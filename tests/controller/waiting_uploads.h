#pragma once
// Test helpers for the upload suites: what an account context offers as waiting uploads after its
// start, and the messages of the failed uploads a recording provider was told of.
#include <memory>
#include <string>
#include <vector>

#include "logic/account/context/user_context.h"
#include "logic/model/record.h"
#include "logic/store/cache_database.h"
#include "tests/support/recording_provider.h"

namespace lumivale::test {

// The waiting uploads of the store that the context holds as upload-pending records.
inline std::vector<std::shared_ptr<Logic::Record>> OfferedUploads(Logic::UserContext& context) {
    std::vector<std::shared_ptr<Logic::Record>> offered;
    for (const auto& record : context.GetCacheDatabase()->LoadUploadJobs()) {
        const auto held = context.FindRecord(record);
        if (!held->IsEmpty() && held->IsUploadPending()) {
            offered.push_back(held);
        }
    }
    return offered;
}

inline std::vector<std::wstring> UploadFailureTexts(RecordingProvider& provider) {
    std::vector<std::wstring> texts;
    for (const auto& event : provider.Events<Logic::Event::RecordPutFailed>()) {
        texts.push_back(event.GetMessage());
    }
    return texts;
}

}  // namespace lumivale::test
