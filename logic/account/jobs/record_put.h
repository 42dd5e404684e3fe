#pragma once
// RecordPutIOReq puts one photo into the signed-in account: a file the user chose is scaled into
// an upload copy and a thumbnail (UploadCopies, removed again whatever happens), reserved on the
// service, sent and committed, titled, copied into the account's storage folder and only then
// added to the account as a record. The guest account sends nothing: its photo stays local under
// a locally made guid, marked upload-pending, and the same job uploads such a record later from
// its stored files. While a chosen file is sent it waits in the store as upload-pending (see
// upload_journal.h), so a crash loses nothing and nothing is sent twice; a file that cannot be
// kept so is refused with the reason. A waiting record is looked up in the service's listing
// before anything is reserved for it (upload_lookup.h): one the service has is only finished
// there, and one whose files are gone and that the service does not list is dropped. Across the
// re-runs of one run the reservation (guid and transfer URLs) is kept, so a retry never creates a
// second photo on the service. Runs on the thread that runs it; every failure ends in one
// RecordPutFailed with the text the views know. Cancel may abort it from another thread
// (AcceptAbort, under its own lock) until it starts the commit: it then ends in CancelledText with
// nothing committed and its copies removed; from the commit on it finishes.
#include <memory>
#include <mutex>
#include <string>

#include "interop/media_request.h"
#include "logic/account/jobs/io_net_req.h"

namespace Logic {

class LookupPass;
class Record;
class UploadBatch;
class UploadCopies;
class UserContext;

class RecordPutIOReq : public IONetCmdReq {
public:
    // A file the user chose, with the title typed for it.
    RecordPutIOReq(std::wstring file, std::wstring description,
                   const std::shared_ptr<IRecordCacheProvider>& provider);
    // A file of a batch handed over together: its trace is made with the whole batch's.
    RecordPutIOReq(std::wstring file, std::wstring description, std::shared_ptr<UploadBatch> batch,
                   const std::shared_ptr<IRecordCacheProvider>& provider);
    // A record waiting for its upload.
    RecordPutIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                   std::shared_ptr<Record> pending);
    ~RecordPutIOReq() override;

    // Every upload job stands for every other: a probe removes all queued uploads.
    bool IsSame(const IOReq& other) const override;
    // True until the commit (or, for the guest, the local store) has started.
    bool AcceptAbort() override;

    // The job is dropped before it ran: the trace its batch made for it goes.
    void DropBatchTrace(UserContext& context) const;

    // An empty photo record with empty "original" and "thumb" streams (RecordPutStarted's load).
    static std::shared_ptr<Record> CreatePlaceholderRecord();

    std::wstring File;
    std::wstring Description;
    std::shared_ptr<Record> PendingRecord;
    std::shared_ptr<UploadBatch> Batch;
    // The pass of look-ups the uploads queued together share (UserContext::SharedLookupPass).
    std::shared_ptr<LookupPass> Pass;

    static constexpr wchar_t RetryLaterText[] =
        L"Oops, we've encountered problems uploading your photos to Lumivale. Please try again "
        L"later.";
    static constexpr wchar_t UnexpectedText[] =
        L"An unexpected error just occurred with Lumivale. Call in the bug hounds!";
    static constexpr wchar_t MediaLimitText[] = L"MediaLimitExceeded";
    // The failure of an upload dropped from the queue or aborted before its commit.
    static constexpr wchar_t CancelledText[] = L"Upload cancelled.";

protected:
    void OnRunStarting() override;
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    bool OnHttpFailure(IRecordCacheProvider& provider, const core::http_exception& error) override;
    bool OnNetworkFailure(IRecordCacheProvider& provider, const std::wstring& text) override;
    bool OnOtherFailure(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogExecuting() override;
    void LogError(const std::wstring& text) override;

private:
    std::shared_ptr<Interop::Media> PrepareMedia(std::unique_ptr<UploadCopies>& copies);
    std::shared_ptr<Interop::Media> PrepareStoredMedia() const;
    // Reserves, sends and commits; the reservation is noted with the pending record, if any.
    void Upload(const std::shared_ptr<Interop::Media>& media,
                const std::shared_ptr<Record>& pending);
    // Whether the service knows the photo of the guid (false only when it says it does not);
    // `title` gets the photo's title there (empty also when it could not be read).
    bool ServiceHas(const std::wstring& guid, std::wstring& title);
    // Withdraws the reservation an earlier run left with the waiting photo (a killed program's,
    // whose commit the service may still carry out) before a new one is made, so the service
    // never holds the photo twice. Throws when the service could not say it is gone.
    void RetireEarlierReservation(UserContext& context, const std::shared_ptr<Record>& pending);
    // A waiting photo whose trace cannot say whether it reached the service (NeedsLookup) is
    // looked up in the service's listing first, in the shared pass. Where the look-up gives up,
    // the upload ends with MaybeOnServiceText and the photo stays waiting, marked so that the
    // user's next upload of it sends it again. Found there with its copies, it is marked committed
    // under the listed guid (a listed record of that guid gives way to it), so only its title is
    // sent, where the photo has none there; without its copies, the listed photo gets the title
    // where it has none (FinishTitle) and takes its place, and is returned (the upload is done).
    // Throws when the listing cannot be read.
    std::shared_ptr<Record> AdoptListed(UserContext& context);
    // Takes the waiting photo out of the account and the store, with its files.
    void DropWaiting(UserContext& context);
    // Sends the uploaded photo's title at once; false when it did not go through.
    bool UpdateDescription(const std::shared_ptr<Record>& record);
    // Copies every ticket's file to the record's stream file; false (nothing left) on a failure,
    // whose text goes into `failure`.
    bool CopyToStorage(const std::shared_ptr<Record>& record, const Interop::Media& media,
                       std::wstring& failure) const;
    // Logs the failure and ends the run: GiveUp set unless retrying, the event with `shown`.
    bool Fail(IRecordCacheProvider& provider, const std::wstring& logged, const std::wstring& shown,
              bool give_up);

    // Throws the cancelled request's failure when the job was aborted; otherwise no abort is
    // accepted from here on.
    void PassPointOfNoReturn();
    bool WasAborted();

    std::mutex AbortLock;
    bool Aborted = false;
    bool Committing = false;

    // The service's reservation of this run (guid and transfer URLs), kept for its re-runs.
    std::shared_ptr<Interop::Media> Reserved;
    // The chosen file's photo kept upload-pending in the store while this run sends it.
    std::shared_ptr<Record> Journal;
};

}  // namespace Logic
