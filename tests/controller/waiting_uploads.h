#pragma once
// Test helpers for the upload suites: what an account context offers as waiting uploads after its
// start, the messages of the failed uploads a recording provider was told of, and the photos the
// user picks.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/model/record.h"
#include "logic/store/cache_database.h"
#include "tests/support/private_home.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/recording_provider.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"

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

// True once every look-up the context's last start queued has ended: each look-up queues the
// next behind what was queued meanwhile, so the queue is asked again, between jobs, until none is
// left to run (false only past the hang guard).
inline bool WaitForUploadLookUps(Logic::UserContext& context) {
    bool more = true;
    return WaitUntil([&] {
        RunOnJobThread([&] { more = context.HasUnsureUploads(); });
        return !more;
    });
}

// The account's start as the programs make it: the sign-in runs as a job on the queue's worker, so
// the look-ups it queues run after it, never beside its own reading of the account's lists and
// writing of the store. True once the sign-in succeeded and every look-up it queued has ended.
inline bool StartAsTheProgramStarts(const std::shared_ptr<Logic::UserContext>& context,
                                    const std::shared_ptr<RecordingProvider>& provider) {
    bool signedIn = false;
    RunOnJobThread([&] { signedIn = Logic::AccountLoginIOReq(context, provider).Execute(); });
    return signedIn && WaitForUploadLookUps(*context);
}

inline std::vector<std::wstring> UploadFailureTexts(RecordingProvider& provider) {
    std::vector<std::wstring> texts;
    for (const auto& event : provider.Events<Logic::Event::RecordPutFailed>()) {
        texts.push_back(event.GetMessage());
    }
    return texts;
}

// A 320x240 JPEG of the seed's colours written into the test's home under the name.
inline std::wstring HomePhoto(const std::string& name, unsigned seed) {
    const std::filesystem::path file = PrivateHome() / name;
    std::ofstream(file, std::ios::binary) << Service::jpeg(320, 240, seed);
    return core::from_path(file);
}

}  // namespace lumivale::test
