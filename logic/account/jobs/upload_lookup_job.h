#pragma once
// UploadLookupIOReq looks up, after a sign-in, the next of the waiting uploads whose trace could
// not tell whether its photo reached the service (UserContext::FinishNextUnsureUpload), and
// queues itself again at the back while more wait, so the slideshow's start and the user's
// commands run between two look-ups. Runs on the queue's worker; bound to the account current when
// queued (another one signed in since: it ends, and the next start asks). A look-up that fails
// is logged and leaves that upload offered or for the next start; nothing is retried.
#include <memory>

#include "logic/account/jobs/io_net_req.h"

namespace Logic {

class UploadLookupIOReq : public IONetCmdReq {
public:
    explicit UploadLookupIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    // Nothing is told: a look-up's failure leaves its upload as it was (logged).
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

}  // namespace Logic
