#pragma once
// The photos the user hands over together, with one title ("Finished"): a job run at once beside
// the running one or at the front of the queue (UploadBatchWriteIOReq), or else the first of their
// upload jobs to run, leaves the trace of every one of them in the account's store
// (upload_journal.h) before anything is sent, so a crash during the batch leaves all of them
// waiting. The traces are first kept in a file beside the store (upload_batch_file.h), at once
// and whoever holds the store, and the file goes once they are in the store; when the store
// refuses them past its wait, the file stays and the next sign-in offers the photos. While the
// store makes the write wait, the provider is told (RecordPutKeeping). The records of all are
// written in one save before any photo is scaled; then each photo's copies are made, so a kill in
// between leaves records whose copies a start makes again from their sources. Each job then takes
// its own trace; a job dropped before it ran drops its trace. Any thread: one mutex guards the
// traces. Failures are logged and reported as an empty trace (with the refusal text when the
// store refused it), never thrown.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Logic {

class IRecordCacheProvider;
class KeptBatch;
class Record;
class UserContext;

class UploadBatch {
public:
    UploadBatch(const std::vector<std::wstring>& files, std::wstring description,
                std::weak_ptr<IRecordCacheProvider> provider = {});
    ~UploadBatch();

    // How long the store may refuse the traces before the user is told that they wait for it.
    static constexpr std::chrono::milliseconds NoticedWait{150};

    // Keeps every file's trace in the file beside the store at the first call (fast: no photo is
    // read, the store is not asked).
    void KeepTraces(UserContext& context);
    // Writes every file's pending record at the first call (kept first). A store that refuses
    // them refuses every photo, with the reason TakeTrace gives.
    void WriteRecords(UserContext& context);
    // Makes every file's trace at the first call, then hands out the file's trace once. Empty
    // when none was made: `refusal` then says why in the words shown to the user, or is empty
    // when the file could not be read (its job finds out again by itself).
    std::shared_ptr<Record> TakeTrace(UserContext& context, const std::wstring& file,
                                      std::wstring& refusal);
    // The file's job was dropped before it ran: its trace, if made and not taken, goes.
    void DropTrace(UserContext& context, const std::wstring& file);

private:
    struct Entry {
        std::wstring File;
        std::wstring Guid;  // its trace's, once made
        std::shared_ptr<Record> Trace;
        std::wstring Refusal;
        bool Taken = false;
    };
    void Keep(UserContext& context);
    void Write(UserContext& context);
    void MakeTraces(UserContext& context);
    void Notice(bool keeping);
    Entry* Find(const std::wstring& file);

    std::wstring Description;
    std::weak_ptr<IRecordCacheProvider> Provider;
    std::vector<Entry> Entries;
    std::unique_ptr<KeptBatch> Kept;
    bool KeepDone = false;
    bool Written = false;
    bool Made = false;
    std::mutex Lock;
};

// What a photo of a batch that the store refused is told, its trace being kept beside the store:
// the trace names the chosen file, which the next sign-in uploads from the folder it is in.
std::wstring KeptRefusalText(bool busy, const std::wstring& file);

}  // namespace Logic
