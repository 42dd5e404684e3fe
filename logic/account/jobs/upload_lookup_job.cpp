/*
 * Each run makes one call to FinishNextUnsureUpload and, when that returns true, queues a new job
 * for the same provider, so waiting uploads are worked off as a chain of jobs.
 */
#include "logic/account/jobs/upload_lookup_job.h"

#include <string>

#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/io_req_manager.h"

namespace Logic {

UploadLookupIOReq::UploadLookupIOReq(const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetCmdReq(provider, JobKind::UploadLookup) {}

bool UploadLookupIOReq::DoWork(IRecordCacheProvider& provider) {
    if (provider.IsClosed()) {
        return true;  // the next start asks
    }
    if (Context()->FinishNextUnsureUpload()) {
        // The new job needs shared ownership, which the reference passed in cannot give; if the
        // lock fails, the chain ends here.
        if (const auto self = Provider.lock()) {
            IOReqManager::instance()->Add(std::make_shared<UploadLookupIOReq>(self));
        }
    }
    return true;
}

void UploadLookupIOReq::RaiseFailed(IRecordCacheProvider&, const std::wstring&) {}

}  // namespace Logic
