#include "logic/account/jobs/upload_batch_write.h"

#include <utility>

#include "core/log/logger.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/upload_batch.h"

namespace Logic {

UploadBatchWriteIOReq::UploadBatchWriteIOReq(std::shared_ptr<UploadBatch> batch,
                                             std::shared_ptr<UserContext> context, bool atOnce)
    : Batch(std::move(batch)), Context(std::move(context)), AtOnce(atOnce) {}

bool UploadBatchWriteIOReq::DoExecute() {
    if (Batch && Context && !Context->IsGuest()) {
        if (AtOnce && Context->AreSavesDeferred()) {
            Batch->KeepTraces(*Context);
            core::log::write(4,
                             L"UploadBatchWriteIOReq: a sign-in of the account is under way; the "
                             L"batch is kept beside the store and written after it.");
        } else {
            Batch->WriteRecords(*Context);
        }
    }
    // The account is let go on the thread that ran the job, as the batch's other jobs let go of
    // theirs.
    Context.reset();
    return true;
}

}  // namespace Logic
