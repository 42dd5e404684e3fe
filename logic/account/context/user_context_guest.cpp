// Restoring the account's pending uploads, and moving the guest account's into an account just
// registered from it.
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/upload_batch_file.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/account/jobs/upload_lookup.h"
#include "logic/events/events.h"
#include "logic/model/path_rules.h"
#include "logic/store/guest_account.h"
#include "logic/store/private_file.h"

namespace Logic {

namespace {

namespace fs = std::filesystem;

// Copies one stream's file into the account; true when the destination file is in place
// afterwards (copied now, or already there) or the guest never had that file.
bool CopyStreamFile(const std::wstring& source, const std::wstring& destination) {
    std::error_code error;
    const fs::path from = core::to_path(source);
    const fs::path to = core::to_path(destination);
    try {
        MakePrivateFolder(to.parent_path());
    } catch (const core::core_exception&) {
        error = std::make_error_code(std::errc::permission_denied);
    }
    if (!error && fs::exists(from, error)) {
        fs::copy_file(from, to, fs::copy_options::none, error);
    }
    if (error) {
        core::log::write(1,
                         L"Cannot copy the file: '" + core::utf8_to_wide(error.message()) + L")'.");
    }
    std::error_code probe;
    return fs::is_regular_file(to, probe) || !fs::exists(from, probe);
}

}  // namespace

void UserContext::RestoreUploadJobs() {
    try {
        {
            std::lock_guard<std::recursive_mutex> guard(StateLock);
            StoreBusyNote.clear();
        }
        // Batches a program that ended kept beside the store join the waiting uploads first; the
        // photos cancelled there are never offered.
        const bool tells = ProgramTellsDroppedUploads();
        std::set<std::wstring> cancelled;
        std::vector<std::wstring> gone;
        FoldKeptBatches(*this, &cancelled, tells ? &gone : nullptr);
        // What the user is told: the photo's name and the message.
        std::vector<std::pair<std::wstring, std::wstring>> dropped;
        for (const auto& source : gone) {
            dropped.emplace_back(core::from_path(core::to_path(source).filename()),
                                 KeptSourceGoneText(source));
        }
        if (tells) {
            for (const auto& name : CacheDatabase->TakeLostUploads()) {
                dropped.emplace_back(name, LostUploadText(name));
            }
        }
        RecordList stored;
        if (!CacheDatabase->LoadUploadJobs(stored) && CacheDatabase->IsHeldElsewhere()) {
            // Nothing is dropped for it: the uploads stay in the store for the next sign-in.
            const std::wstring text = StoreBusyText(CacheDatabase->DescribeHolders());
            core::log::write(2, text);
            dropped.emplace_back(std::wstring(), text);
            std::lock_guard<std::recursive_mutex> guard(StateLock);
            StoreBusyNote = text;
        }
        RecordList waiting;
        // Those whose trace cannot tell whether they reached the service wait for a look-up
        // there, after the sign-in (FinishNextUnsureUpload); the others are told here.
        std::vector<std::pair<std::shared_ptr<Record>, WaitingUpload>> unsure;
        for (const auto& record : stored) {
            record->SetFolder(GetStorageFolder());
            if (cancelled.count(record->GetGuid()) != 0) {
                continue;  // its cancel waits beside the store to be dropped
            }
            if (RecordUnrecorded(record)) {
                continue;  // finished: shown by its finished record
            }
            WaitingUpload state = CheckWaitingUpload(*this, *record);
            if (state == WaitingUpload::CopiesMissing) {
                // Killed while its copies were being made, or sent and its copies gone while
                // the store was held: they are made again from its photo.
                const RemadeCopies remade = RemakeUploadCopies(*record);
                if (remade == RemadeCopies::Failed) {
                    continue;  // its photo is there but unread now: tried again at the next start
                }
                if (remade == RemadeCopies::Made) {
                    core::log::write(2, L"The copies of a waiting upload were made again: " +
                                            OriginalFileName(*record));
                    state = WaitingUpload::Offer;
                }
            }
            // One with a reservation is finished there once the listing shows it (a commit
            // noted needs no more); one without, only where NeedsLookup says it may be there.
            if (state == WaitingUpload::Finished || state == WaitingUpload::DetailsLost ||
                !ReservedGuid(*record).empty() || NeedsLookup(*this, *record)) {
                unsure.emplace_back(record, state);
            } else if (state == WaitingUpload::Offer) {
                waiting.push_back(record);  // it never reserved an id: not on the service
            } else if (tells) {
                // Its copies gone before it reserved an id: it never reached the service.
                core::log::write(1,
                                 L"A waiting upload lost its files: " + OriginalFileName(*record));
                DropUploadJournal(*this, record);
                dropped.emplace_back(OriginalFileName(*record),
                                     MissingCopiesText(OriginalFileName(*record)));
            }
        }
        {
            std::lock_guard<std::recursive_mutex> guard(StateLock);
            Unsure = std::move(unsure);
            UnsureTold.clear();
            UnsureOffered.clear();
            UnsureTells = tells;
            UnsureAnswered = true;
            StartPass.reset();
        }
        {
            std::lock_guard<std::recursive_mutex> guard(StateLock);
            for (const auto& record : waiting) {
                if (const std::wstring reserved = ReservedGuid(*record); !reserved.empty()) {
                    ClaimedGuids[reserved] = record;
                }
            }
        }
        AddRecords(waiting, false);
        if (GetImportGuestUploads()) {
            ImportGuestUploads();
        }
        TellDropped(dropped);
        LookUpUnsureUploads();
    } catch (const std::exception& e) {
        core::log::write(
            1, L"Unexpected error while restoring the cache:" + core::utf8_to_wide(e.what()));
    }
}

std::wstring UserContext::GetStoreBusyNote() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return StoreBusyNote;
}

void UserContext::ReleaseClaimedGuid(const std::wstring& guid) {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    ClaimedGuids.erase(guid);
}

void UserContext::NoteUnrecorded(const std::wstring& traceGuid,
                                 const std::shared_ptr<Record>& finished) {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    Unrecorded[traceGuid] = finished;
}

bool UserContext::IsUnrecorded(const std::wstring& guid) const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return std::any_of(Unrecorded.begin(), Unrecorded.end(),
                       [&](const auto& entry) { return entry.second->GetGuid() == guid; });
}

bool UserContext::RecordUnrecorded(const std::shared_ptr<Record>& trace) {
    std::shared_ptr<Record> finished;
    {
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        const auto found = Unrecorded.find(trace->GetGuid());
        if (found == Unrecorded.end()) {
            return false;
        }
        finished = found->second;
    }
    if (CacheDatabase->SaveRecords({finished}) && CacheDatabase->RemoveRecord(trace)) {
        core::log::write(2, L"The finished upload of " + OriginalFileName(*trace) +
                                L" is recorded in the store now.");
        trace->RemoveStreamFiles();
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        Unrecorded.erase(trace->GetGuid());
    }
    return true;
}

void UserContext::ImportGuestUploads() {
    std::shared_ptr<ConfigSection> guest;
    try {
        guest = ConfigSection::Load(GetGuestLogin());
    } catch (const core::invalid_operation_exception& e) {
        core::log::write(1, L"Cannot load the config file for the guest account: " +
                                core::utf8_to_wide(e.what()));
    }
    if (!guest) {
        return;
    }
    CacheDB guestDatabase(guest);
    const RecordList guestRecords = guestDatabase.LoadUploadJobs();
    const RecordLocalCache sourceCache(GetGuestLogin(), guest->MediaFolder);
    const std::wstring sourceRoot = sourceCache.GetPath();
    const std::wstring destinationRoot = GetStorageFolder();
    const std::wstring uid = GetUid();

    // A record moves only when every file it has reached this account.
    RecordList moved;
    for (const auto& record : guestRecords) {
        record->SetOwner(uid);
        bool inPlace = true;
        for (unsigned index = 0; index < record->GetStreamCount(); ++index) {
            const auto stream = record->GetStreamAt(index);
            const std::wstring name = record->GetFileName();
            if (stream->IsEmpty() || name.empty()) {
                continue;
            }
            const std::wstring type = stream->GetType().GetText();
            inPlace &=
                CopyStreamFile(JoinGenericPath(JoinGenericPath(sourceRoot, type), name),
                               JoinGenericPath(JoinGenericPath(destinationRoot, type), name));
        }
        if (inPlace) {
            moved.push_back(record);
        }
    }
    if (!moved.empty() && AddRecords(moved, true)) {
        guestDatabase.RemoveRecords(moved);
    }
}

}  // namespace Logic
