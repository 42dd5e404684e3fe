#include "logic/account/jobs/upload_journal.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/model/base_record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"

namespace Logic {

namespace fs = std::filesystem;

std::wstring MakeLocalGuid(const std::wstring& owner) {
    const std::wstring guid = core::guid_to_string(core::create_guid());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return core::format(L"/%s/%04d-%02d-%02d/photo/%s", owner, local.tm_year + 1900,
                        local.tm_mon + 1, local.tm_mday, guid);
}

std::shared_ptr<Record> BeginUploadJournal(UserContext& context, const Interop::Media& media) {
    const auto database = context.GetCacheDatabase();
    if (!database) {
        return nullptr;
    }
    std::shared_ptr<Record> journal;
    try {
        auto record = std::make_shared<PhotoRecord>();
        record->SetOwner(media.GetOwnerUid());
        record->SetGuid(MakeLocalGuid(media.GetOwnerUid()));
        record->SetDescription(media.GetDescription());
        std::wstring name;
        std::wstring value;
        for (std::size_t index = 0; media.GetAttributeAt(index, name, value); ++index) {
            record->SetAttribute(name, value);
        }
        record->SetUploadPending(true);
        record->SetFolder(context.GetStorageFolder());
        journal = record;
        for (const auto& ticket : media.GetTickets()) {
            auto stream = record->CreateStream(RecordStreamType::FromName(ticket->GetType()));
            if (stream->IsEmpty() || !record->AddStream(stream)) {
                continue;
            }
            stream->SetParent(journal);
            const fs::path to = core::to_path(stream->GetLocalLink());
            fs::create_directories(to.parent_path());
            fs::copy_file(core::to_path(ticket->GetLocalURL()), to);
        }
        if (record->GetStreamCount() > 0 && database->SaveRecords({journal})) {
            return journal;
        }
        core::log::write(2, L"UploadJournal: the photo could not be kept for a later upload.");
    } catch (const std::exception& e) {
        core::log::write(2, core::format(L"UploadJournal: the photo could not be kept for a "
                                         L"later upload (%s).",
                                         core::utf8_to_wide(e.what())));
    }
    if (journal) {
        journal->RemoveStreamFiles();
    }
    return nullptr;
}

bool IsUploadTraceAttribute(const std::wstring& name) {
    return name == ReservedAttribute || name == CommittedAttribute || name == SourceAttribute;
}

std::wstring ReservedGuid(const Record& record) {
    return record.GetAttribute(ReservedAttribute);
}

bool IsKnownCommitted(const Record& record) {
    return !ReservedGuid(record).empty() && record.GetAttribute(CommittedAttribute) == L"true";
}

namespace {

void Save(UserContext& context, const std::shared_ptr<Record>& record) {
    if (const auto database = context.GetCacheDatabase()) {
        database->SaveRecords({record});
    }
}

}  // namespace

void NoteReserved(UserContext& context, const std::shared_ptr<Record>& record,
                  const std::wstring& guid) {
    record->SetAttribute(ReservedAttribute, guid);
    record->SetAttribute(CommittedAttribute, L"false");
    Save(context, record);
}

void NoteCommitted(UserContext* context, const std::shared_ptr<Record>& record) {
    record->SetAttribute(CommittedAttribute, L"true");
    if (context) {
        Save(*context, record);
    }
}

void ClearUploadTrace(UserContext& context, const std::shared_ptr<Record>& record) {
    const std::wstring reserved = ReservedGuid(*record);
    if (reserved.empty()) {
        return;
    }
    record->SetAttribute(ReservedAttribute, std::wstring());
    record->SetAttribute(CommittedAttribute, std::wstring());
    Save(context, record);
    context.ReleaseClaimedGuid(reserved);
}

void DropUploadJournal(UserContext& context, const std::shared_ptr<Record>& journal) {
    if (!journal) {
        return;
    }
    if (const auto database = context.GetCacheDatabase()) {
        database->RemoveRecord(journal);
    }
    journal->RemoveStreamFiles();
}

}  // namespace Logic
