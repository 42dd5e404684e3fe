// Restoring the account's pending uploads, and moving the guest account's into an account just
// registered from it.
#include <algorithm>
#include <filesystem>
#include <optional>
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
        // The service's listing, read once when needed; once the service could not be asked,
        // it is not asked again in this start.
        std::optional<ListedPhotos> listed;
        bool unanswered = false;
        std::wstring onService;  // the id of the photo found there
        const auto finish = [&](const Record& record) {
            onService.clear();
            const ListedUpload found = unanswered
                                           ? ListedUpload::Unknown
                                           : FinishOnService(*this, record, &listed, &onService);
            unanswered = found == ListedUpload::Unknown;
            return found;
        };
        for (const auto& record : stored) {
            record->SetFolder(GetStorageFolder());
            if (cancelled.count(record->GetGuid()) != 0) {
                continue;  // its cancel waits beside the store to be dropped
            }
            if (RecordUnrecorded(record)) {
                continue;  // finished: shown by its finished record
            }
            // A kill, a full disk or a held store may have cut its upload short after the
            // service took the photo: one the service holds is finished there (titled) and not
            // offered again; the listing shows it.
            const auto offer = [&] {
                if (finish(*record) == ListedUpload::OnService) {
                    core::log::write(2, L"A waiting upload is on the service already: " +
                                            OriginalFileName(*record));
                    RecordFinishedElsewhere(*this, record, onService);
                    return;
                }
                waiting.push_back(record);
            };
            const WaitingUpload state = CheckWaitingUpload(*this, *record);
            switch (state) {
                case WaitingUpload::Offer:
                    offer();
                    break;
                case WaitingUpload::Finished:
                    // Killed after its finished record was saved: that record shows the photo,
                    // which gets the title its upload may not have sent.
                    if (finish(*record) == ListedUpload::Unknown) {
                        break;  // asked again at the next start
                    }
                    core::log::write(
                        2, L"A waiting upload was finished already: " + OriginalFileName(*record));
                    RecordFinishedElsewhere(*this, record, ReservedGuid(*record));
                    break;
                case WaitingUpload::CopiesMissing: {
                    // Killed while its copies were being made, or sent and its copies gone while
                    // the store was held: they are made again from its photo, and it is offered
                    // unless the service holds it.
                    const RemadeCopies remade = RemakeUploadCopies(*record);
                    if (remade == RemadeCopies::Made) {
                        core::log::write(2, L"The copies of a waiting upload were made again: " +
                                                OriginalFileName(*record));
                        offer();
                        break;
                    }
                    if (remade == RemadeCopies::Failed) {
                        break;  // its photo is there but unread now: tried again at the next start
                    }
                    [[fallthrough]];
                }
                case WaitingUpload::DetailsLost:
                    // Its trace cannot say whether it reached the service: the listing can.
                    switch (finish(*record)) {
                        case ListedUpload::OnService:
                            // The listing read later in the sign-in shows the photo.
                            RecordFinishedElsewhere(*this, record, onService);
                            break;
                        case ListedUpload::Unknown:
                            break;  // asked again at the next start
                        case ListedUpload::NotListed:
                            core::log::write(1, L"A waiting upload lost its files: " +
                                                    OriginalFileName(*record));
                            if (!tells) {
                                break;  // dropped and told by a program that can tell
                            }
                            DropUploadJournal(*this, record);
                            dropped.emplace_back(
                                OriginalFileName(*record),
                                state == WaitingUpload::DetailsLost
                                    ? NamelessUploadText(record->GetDescription())
                                    : MissingCopiesText(OriginalFileName(*record)));
                            break;
                    }
                    break;
            }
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
        // One message names them all: a later one would take an earlier one's place.
        if (const auto provider = LockProvider(); provider && !dropped.empty()) {
            std::wstring text;
            for (const auto& [name, said] : dropped) {
                text += (text.empty() ? L"" : L"\n") + said;
            }
            provider->Fire(
                Event::RecordPutFailed(dropped.size() == 1 ? dropped[0].first : L"", text));
        }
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
