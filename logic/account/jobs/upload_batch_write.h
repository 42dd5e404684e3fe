#pragma once
// The job that leaves a batch's traces in the store as soon as the batch is handed over: it owns
// the batch's share and the account that was signed in then (held until it ran, so the traces go
// to that account's store even when another has signed in since, never to the next one's). Queued
// at the front of the job queue, it runs on the worker right after the running job; the batch's
// upload jobs still ask for the same write, which happens once. A guest writes nothing. Failures
// are the batch's (kept as each photo's refusal), never thrown.
#include <memory>

#include "logic/account/jobs/io_req.h"

namespace Logic {

class UploadBatch;
class UserContext;

class UploadBatchWriteIOReq : public IOWorkReq {
public:
    UploadBatchWriteIOReq(std::shared_ptr<UploadBatch> batch, std::shared_ptr<UserContext> context);

protected:
    bool DoExecute() override;

private:
    std::shared_ptr<UploadBatch> Batch;
    std::shared_ptr<UserContext> Context;
};

}  // namespace Logic
