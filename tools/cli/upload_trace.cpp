/*
 * Opens an account's store outside the client and keeps an upload's state there between runs. The
 * constructor folds in kept batches and clears orphaned copies before any look-up; Find and
 * FindFinished then match records by the source path that Begin put on them. The look-ups and
 * saves fetch the database from the shared context each time and, when it is null, return empty or
 * leave the store unchanged.
 */
#include "tools/cli/upload_trace.h"

#include <filesystem>
#include <system_error>

#include "core/exceptions.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/upload_batch_file.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/base_record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/config_file.h"
#include "logic/store/record_cache.h"
#include "logic/store/user.h"

namespace lumivale::cli {

namespace {

// Fresh settings for the uid stand in both when Load throws the caught type and when it returns
// null, so the caller gets a section either way. Other exceptions pass on to the UploadTrace
// constructor, which rewraps them.
std::shared_ptr<Logic::ConfigSection> SettingsOf(const std::wstring& uid) {
    std::shared_ptr<Logic::ConfigSection> settings;
    try {
        settings = Logic::ConfigSection::Load(uid);
    } catch (const core::invalid_operation_exception&) {
        // A damaged settings file: the store is found under the account's default folder.
    }
    if (!settings) {
        settings = std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(uid, L""));
    }
    return settings;
}

}  // namespace

UploadTrace::UploadTrace(const std::wstring& uid) {
    try {
        context_ = std::make_shared<Logic::UserContext>(
            std::weak_ptr<Logic::IRecordCacheProvider>(), SettingsOf(uid));
    } catch (const std::exception& e) {
        throw core::invalid_operation_exception(
            "The upload was not started: the account's store cannot be opened (" +
            std::string(e.what()) + "). Nothing was sent.");
    }
    // A batch the client kept beside the store, when it ended before the batch was recorded there,
    // joins the waiting uploads: the client offers them, and an upload of one of its files here
    // finishes that one.
    Logic::FoldKeptBatches(*context_, nullptr, &gone_);
    // A killed run may leave copies in the storage folder that no record names (written before
    // its trace was saved, or left when its trace was dropped): the client's sign-in clears them,
    // and so does this command, for an account only it uploads to.
    if (const auto records = context_->GetRecords()) {
        // Runs after the folding above, so that a batch just folded in has its records in the
        // store before the copies no record names are cleared.
        records->RemoveOrphaned(context_->GetCacheDatabase().get(),
                                std::filesystem::file_time_type::clock::now());
    }
}

UploadTrace::~UploadTrace() = default;

// The first job with an equal source wins. The comparison is exact, so the path must be spelled
// just as Begin received it. The record is handed out with the storage folder set, as in Nameless.
std::shared_ptr<Logic::Record> UploadTrace::Find(const std::wstring& source) const {
    const auto database = context_->GetCacheDatabase();
    if (!database) {
        return nullptr;
    }
    for (const auto& record : database->LoadUploadJobs()) {
        if (record->GetAttribute(Logic::SourceAttribute) == source) {
            record->SetFolder(context_->GetStorageFolder());
            return record;
        }
    }
    return nullptr;
}

// Reads LoadRecords where Find reads LoadUploadJobs, and returns the record without setting its
// storage folder.
std::shared_ptr<Logic::Record> UploadTrace::FindFinished(const std::wstring& source) const {
    const auto database = context_->GetCacheDatabase();
    if (!database) {
        return nullptr;
    }
    for (const auto& record : database->LoadRecords()) {
        if (record->GetAttribute(Logic::SourceAttribute) == source) {
            return record;
        }
    }
    return nullptr;
}

// The attribute is emptied, not removed: FindFinished compares for equality, so the record no
// longer matches a real path. Later runs see this only through the save.
void UploadTrace::ForgetSource(const std::shared_ptr<Logic::Record>& finished) {
    finished->SetAttribute(Logic::SourceAttribute, std::wstring());
    if (const auto database = context_->GetCacheDatabase()) {
        database->SaveRecords({finished});
    }
}

std::vector<std::wstring> UploadTrace::TakeLost() {
    const auto database = context_->GetCacheDatabase();
    return database ? database->TakeLostUploads() : std::vector<std::wstring>();
}

std::vector<std::shared_ptr<Logic::Record>> UploadTrace::Nameless() const {
    std::vector<std::shared_ptr<Logic::Record>> nameless;
    if (const auto database = context_->GetCacheDatabase()) {
        for (const auto& record : database->LoadUploadJobs()) {
            // Either empty attribute is enough: a job without its source cannot match a real path
            // in Find, so it surfaces here instead.
            if (record->GetAttribute(Logic::OriginalNameAttribute).empty() ||
                record->GetAttribute(Logic::SourceAttribute).empty()) {
                record->SetFolder(context_->GetStorageFolder());
                nameless.push_back(record);
            }
        }
    }
    return nameless;
}

bool UploadTrace::RepairedLately() const {
    const auto database = context_->GetCacheDatabase();
    return database && database->RepairedLately();
}

std::shared_ptr<Logic::Record> UploadTrace::Begin(Interop::Media& media,
                                                  const std::wstring& source) {
    // The media carries the source only while the journal is made from it. It is taken off before
    // the null check, so a null result leaves the media without it too.
    media.SetAttribute(Logic::SourceAttribute, source);
    auto pending = Logic::BeginUploadJournal(*context_, media);
    media.RemoveAttribute(Logic::SourceAttribute);
    if (!pending) {
        throw core::invalid_operation_exception(
            "The upload was not started: the photo could not be kept in the account's store "
            "under '" +
            core::wide_to_utf8(context_->GetStorageFolder()) +
            "', so an interrupted upload could not be finished later. Nothing was sent.");
    }
    return pending;
}

// Pairs tickets with streams by type name. The loop goes on after a miss: with three tickets and
// one copy gone, two are redirected and the result is false.
bool UploadTrace::UseStoredCopies(const Logic::Record& pending, const Interop::Media& media) {
    bool all = true;
    for (const auto& ticket : media.GetTickets()) {
        const auto stream = pending.GetStream(Logic::RecordStreamType::FromName(ticket->GetType()));
        const std::wstring stored = stream ? stream->GetLocalLink() : std::wstring();
        std::error_code error;
        // The error_code overload gives false on a file-system failure instead of throwing, so a
        // path that cannot be examined counts as a missing copy.
        if (!stored.empty() && std::filesystem::is_regular_file(core::to_path(stored), error)) {
            ticket->SetLocalURL(stored);
        } else {
            all = false;
        }
    }
    return all;
}

void UploadTrace::SetTitle(const std::shared_ptr<Logic::Record>& pending,
                           const std::wstring& title) {
    // An unchanged title returns early and spares the store a write.
    if (pending->GetDescription() == title) {
        return;
    }
    pending->SetDescription(title);
    if (const auto database = context_->GetCacheDatabase()) {
        database->SaveRecords({pending});
    }
}

void UploadTrace::Drop(const std::shared_ptr<Logic::Record>& pending) {
    Logic::DropUploadJournal(*context_, pending);
}

}  // namespace lumivale::cli
