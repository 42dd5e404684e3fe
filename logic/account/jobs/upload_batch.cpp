#include "logic/account/jobs/upload_batch.h"

#include <exception>
#include <optional>
#include <utility>

#include "core/log/logger.h"
#include "core/text.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/upload_batch_file.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/events/events.h"
#include "logic/store/cache_database.h"
#include "logic/store/upload_media.h"

namespace Logic {

UploadBatch::UploadBatch(const std::vector<std::wstring>& files, std::wstring description,
                         std::weak_ptr<IRecordCacheProvider> provider)
    : Description(std::move(description)), Provider(std::move(provider)) {
    for (const auto& file : files) {
        Entries.push_back({file, std::wstring(), nullptr, std::wstring(), false});
    }
}

UploadBatch::~UploadBatch() = default;

std::wstring KeptRefusalText(bool busy, const std::wstring& file) {
    const std::wstring folder = core::from_path(core::to_path(file).parent_path());
    return (busy ? L"The photo store is busy in another program, so the photo is not sent now."
                 : L"The photo could not be recorded in the photo store, so it is not sent now.") +
           std::wstring(L" It is offered for upload at the next sign-in from its folder, ") +
           folder + L", where it must stay until then.";
}

namespace {

void LogUnreadable(const std::wstring& file, const std::exception& e) {
    // Unreadable or not a photo: its own job meets the same failure and says so.
    core::log::write(2, L"UploadBatch: " + file + L" (" + core::utf8_to_wide(e.what()) + L").");
}

}  // namespace

void UploadBatch::KeepTraces(UserContext& context) {
    std::lock_guard<std::mutex> guard(Lock);
    Keep(context);
}

void UploadBatch::WriteRecords(UserContext& context) {
    std::lock_guard<std::mutex> guard(Lock);
    Write(context);
}

void UploadBatch::Keep(UserContext& context) {
    if (KeepDone) {
        return;
    }
    KeepDone = true;
    std::vector<std::shared_ptr<Record>> records;
    for (Entry& entry : Entries) {
        if (entry.Taken) {
            continue;  // its job was dropped already
        }
        try {
            entry.Trace = NewBatchTrace(context, entry.File, Description);
            entry.Guid = entry.Trace->GetGuid();
            records.push_back(entry.Trace);
        } catch (const std::exception& e) {
            LogUnreadable(entry.File, e);
        }
    }
    Kept = KeptBatch::Keep(context, Description, records);
}

void UploadBatch::Notice(bool keeping) {
    if (const auto provider = Provider.lock()) {
        provider->Fire(Event::RecordPutKeeping(keeping));
    }
}

void UploadBatch::Write(UserContext& context) {
    if (Written) {
        return;
    }
    Keep(context);
    Written = true;
    std::vector<std::shared_ptr<Record>> records;
    for (Entry& entry : Entries) {
        if (entry.Trace && !entry.Taken) {
            records.push_back(entry.Trace);
        }
    }
    if (records.empty()) {
        if (Kept) {
            Kept->Remove();  // every photo of it was dropped
        }
        Kept.reset();
        return;
    }
    auto failure = SaveUploadJournals(context, records, NoticedWait);
    if (failure == UploadTraceFailure::StoreBusy) {
        // Another program holds the store: the user is told while the write waits for it.
        Notice(true);
        const auto database = context.GetCacheDatabase();
        failure = SaveUploadJournals(context, records,
                                     database ? database->GetWait() : CacheDB::DefaultWait);
        Notice(false);
    }
    if (!failure) {
        if (Kept) {
            Kept->Remove();
        }
        Kept.reset();
        return;
    }
    // Nothing was written and no copy made yet: each photo is refused, and stays in the file
    // beside the store when it could be kept there (held until the batch ends: a photo cancelled
    // meanwhile leaves it).
    const bool kept = Kept != nullptr;
    for (Entry& entry : Entries) {
        if (std::exchange(entry.Trace, nullptr)) {
            entry.Refusal =
                kept ? KeptRefusalText(*failure == UploadTraceFailure::StoreBusy, entry.File)
                     : UploadRefusalText(*failure);
        }
    }
}

void UploadBatch::MakeTraces(UserContext& context) {
    Write(context);
    Made = true;
    for (Entry& entry : Entries) {
        if (!entry.Trace) {
            continue;  // refused, unreadable, or its job was dropped
        }
        std::optional<UploadMedia> upload;
        try {
            upload = PrepareUploadMedia(entry.File, context.GetUid(), Description);
        } catch (const std::exception& e) {
            LogUnreadable(entry.File, e);
            entry.Refusal.clear();
        }
        if (upload) {
            entry.Refusal = KeepUploadCopies(*entry.Trace, *upload->Media);
            if (entry.Refusal.empty()) {
                NoteCopyDigest(*entry.Trace);  // stored with its reservation
                continue;
            }
        }
        // A record that can never be sent is not left waiting.
        DropUploadJournal(context, std::exchange(entry.Trace, nullptr));
    }
}

UploadBatch::Entry* UploadBatch::Find(const std::wstring& file) {
    for (Entry& entry : Entries) {
        if (!entry.Taken && entry.File == file) {
            return &entry;
        }
    }
    return nullptr;
}

std::shared_ptr<Record> UploadBatch::TakeTrace(UserContext& context, const std::wstring& file,
                                               std::wstring& refusal) {
    std::lock_guard<std::mutex> guard(Lock);
    if (!Made) {
        MakeTraces(context);
    }
    Entry* entry = Find(file);
    if (entry == nullptr) {
        refusal.clear();
        return nullptr;
    }
    entry->Taken = true;
    refusal = entry->Refusal;
    return std::exchange(entry->Trace, nullptr);
}

void UploadBatch::DropTrace(UserContext& context, const std::wstring& file) {
    std::lock_guard<std::mutex> guard(Lock);
    Entry* entry = Find(file);
    if (entry == nullptr) {
        return;
    }
    entry->Taken = true;
    if (auto trace = std::exchange(entry->Trace, nullptr); trace && Written) {
        DropEndedTraces(context, {trace});  // in the store: its end is kept until it is dropped
    }
    // Not in the store: it leaves the file beside it, which goes with its last photo.
    if (Kept) {
        Kept->Drop(entry->Guid);
    }
}

}  // namespace Logic
