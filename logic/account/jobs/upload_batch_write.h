#pragma once
// The job that leaves a batch's traces in the store as soon as the batch is handed over: it owns
// the batch's share and the account that was signed in then (held until it ran, so the traces go
// to that account's store even when another has signed in since, never to the next one's). The
// controller runs one at once on a helper thread beside the running job (`atOnce`) and queues
// another at the front of the job queue; the first to run writes, the other and the batch's upload
// jobs find the write done (it happens once, under the batch's lock). The one run at once only
// keeps the traces beside the store, leaving the write to the queued one, while a sign-in of the
// account is under way: that sign-in reads the waiting uploads, which must not take in this
// batch's half-made traces. A guest writes nothing. Failures are the batch's (kept as each
// photo's refusal), never thrown.
#include <memory>

#include "logic/account/jobs/io_req.h"

namespace Logic {

class UploadBatch;
class UserContext;

class UploadBatchWriteIOReq : public IOWorkReq {
public:
    UploadBatchWriteIOReq(std::shared_ptr<UploadBatch> batch, std::shared_ptr<UserContext> context,
                          bool atOnce = false);

protected:
    bool DoExecute() override;

private:
    std::shared_ptr<UploadBatch> Batch;
    std::shared_ptr<UserContext> Context;
    bool AtOnce;
};

}  // namespace Logic
