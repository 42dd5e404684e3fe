#include "logic/account/jobs/upload_batch_write.h"

#include <utility>

#include "logic/account/context/user_context.h"
#include "logic/account/jobs/upload_batch.h"

namespace Logic {

UploadBatchWriteIOReq::UploadBatchWriteIOReq(std::shared_ptr<UploadBatch> batch,
                                             std::shared_ptr<UserContext> context)
    : Batch(std::move(batch)), Context(std::move(context)) {}

bool UploadBatchWriteIOReq::DoExecute() {
    if (Batch && Context && !Context->IsGuest()) {
        Batch->WriteRecords(*Context);
    }
    // The account is let go on the worker, as the batch's other jobs let go of theirs.
    Context.reset();
    return true;
}

}  // namespace Logic
