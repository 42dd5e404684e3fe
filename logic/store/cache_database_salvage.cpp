// The waiting uploads of a damaged cache database, carried over its rebuild. The damaged file is
// read table by table without its indexes (a damaged index page is the common case), one record
// at a time, so that one unreadable row loses only its own photo; what cannot be read or written
// again is kept by name for the user.
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "logic/model/base_record.h"
#include "logic/model/path_rules.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "logic/store/cache_database_impl.h"
#include "logic/store/cache_database_sql.h"

namespace Logic {

namespace {

// Tells a file without the table from one whose table is damaged: selecting from a table that does
// not exist would raise an error as well, and would look like a loss.
constexpr const char* HasUploadJobsTable =
    "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='upload_jobs';";
// record_id is UNIQUE here, so SQLite keeps an index that could answer this query alone; NOT
// INDEXED makes it read the table itself.
constexpr const char* SalvageJobIds = "SELECT record_id FROM upload_jobs NOT INDEXED;";
// Without the list of upload jobs, the traces tell them: marked as waiting, or reserved and not
// finished yet.
constexpr const char* SalvageTracedIds =
    "SELECT DISTINCT a.record_id FROM user_record_attributes AS a NOT INDEXED, "
    "record_attribute_names AS n NOT INDEXED WHERE n.record_attribute_name_id="
    "a.record_attribute_name_id AND ((n.record_attribute_name='upload.waiting' AND "
    "a.record_attribute_value='true') OR (n.record_attribute_name='upload.guid' AND "
    "a.record_attribute_value<>''));";
// record_id is the INTEGER PRIMARY KEY and thus the rowid, so the row is still found directly
// under NOT INDEXED.
constexpr const char* SalvageRecordRow =
    "SELECT record_guid, record_description, record_user_id FROM user_records NOT INDEXED "
    "WHERE record_id=(?);";
constexpr const char* SalvageOwner = "SELECT user_uid FROM users NOT INDEXED WHERE user_id=(?);";
constexpr const char* SalvageAttributes =
    "SELECT n.record_attribute_name, a.record_attribute_value FROM user_record_attributes AS a "
    "NOT INDEXED, record_attribute_names AS n NOT INDEXED WHERE "
    "n.record_attribute_name_id=a.record_attribute_name_id AND a.record_id=(?);";
// Gives the kinds by name, so the caller does not depend on the ids in the damaged file.
constexpr const char* SalvageStreams =
    "SELECT t.record_stream_type_name FROM user_record_streams AS s NOT INDEXED, "
    "record_stream_types AS t NOT INDEXED WHERE t.record_stream_type_id=s.record_stream_type_id "
    "AND s.record_id=(?);";

// The name under which an upload appears in the log and in LostUploads.
std::wstring NameOf(const Record& record) {
    return PhotoFileName(record.GetGuid(), record.GetAttribute(L"original.name"));
}

// Whether the salvaged trace kept what every trace has: its mark, its source and its name.
bool IsWhole(const Record& record) {
    return record.GetAttribute(L"upload.waiting") == L"true" &&
           !record.GetAttribute(L"upload.source").empty() &&
           !record.GetAttribute(L"original.name").empty();
}

}  // namespace

// Reads the waiting uploads out of the file that Database has open, so it must run while that is
// still the damaged one. CarryOver then writes the result into the new file, and NoteRepair
// records what was lost. Statements are prepared locally and end with their scope. A failure ends
// the salvage early, but the records already gathered are returned.
std::vector<std::shared_ptr<Record>> CacheDB::SalvageUploadJobs() noexcept {
    std::vector<std::shared_ptr<Record>> salvaged;
    try {
        {
            core::db::statement table(HasUploadJobsTable, *Database);
            core::db::query found(table);
            if (!found.has_row() || table.column_int(0) == 0) {
                return salvaged;  // a new or foreign file: nothing waited in it
            }
        }
        std::vector<int> ids;
        try {
            ReadIds(SalvageJobIds, ids);
        } catch (const std::exception& error) {
            LogFailure(L"The list of waiting uploads could not be read: " +
                       core::utf8_to_wide(error.what()));
            // The second query builds the list anew. If 3 and 4 were read before the failure and
            // the traces give 3, 4 and 5, keeping the first two would salvage those photos twice.
            ids.clear();
            try {
                ReadIds(SalvageTracedIds, ids);
            } catch (const std::exception& traced) {
                LogFailure(L"Waiting uploads could not be read: " +
                           core::utf8_to_wide(traced.what()));
                // An empty name stands for losses that cannot be named; it also makes LostUploads
                // non-empty, so that NoteRepair writes its note. Ids read before this second
                // failure are still used below.
                LostUploads.emplace_back();
            }
        }
        for (const int id : ids) {
            if (auto record = SalvageRecord(id)) {
                if (!IsWhole(*record)) {
                    // Its photo may be on the service with nothing here to tell it by but its
                    // copy: looked up so before it is sent again.
                    record->SetAttribute(L"upload.repaired", L"true");
                }
                salvaged.push_back(std::move(record));
            }
        }
    } catch (const std::exception& error) {
        LogFailure(L"Waiting uploads could not be read: " + core::utf8_to_wide(error.what()));
    }
    return salvaged;
}

// Appends as it reads, so the caller keeps the ids found before an exception.
void CacheDB::ReadIds(const char* sql, std::vector<int>& ids) {
    core::db::statement select(sql, *Database);
    for (core::db::query rows(select); rows.has_row(); rows.next()) {
        ids.push_back(select.column_int(0));
    }
}

// Each table is read in its own try block, so damage in one costs only what that table held. Only
// a record without a guid is given up. The attributes come first because NameOf needs the original
// name to report a photo whose own row is unreadable.
std::shared_ptr<Record> CacheDB::SalvageRecord(int recordId) {
    auto record = std::make_shared<PhotoRecord>();
    record->SetGeneration(0);
    // CarryOver saves through SaveRecord, which makes the upload job row from this flag.
    record->SetUploadPending(true);
    try {
        core::db::statement attributes(SalvageAttributes, *Database);
        attributes.bind_int(1, recordId);
        for (core::db::query rows(attributes); rows.has_row(); rows.next()) {
            record->SetAttribute(core::utf8_to_wide(attributes.column_text(0)),
                                 core::utf8_to_wide(attributes.column_text(1)));
        }
    } catch (const std::exception& error) {
        LogFailure(L"The attributes of a waiting upload could not be read: " +
                   core::utf8_to_wide(error.what()));
    }
    // Row ids start at 1, so -1 matches no user, and the owner set below stays when the record's
    // row gave none.
    int ownerId = -1;
    try {
        core::db::statement row(SalvageRecordRow, *Database);
        row.bind_int(1, recordId);
        core::db::query found(row);
        if (found.has_row()) {
            record->SetGuid(core::utf8_to_wide(row.column_text(0)));
            record->SetDescription(core::utf8_to_wide(row.column_text(1)));
            ownerId = row.column_int(2);
        }
    } catch (const std::exception& error) {
        LogFailure(L"A waiting upload could not be read: " + core::utf8_to_wide(error.what()));
    }
    if (record->GetGuid().empty()) {
        // Without its guid the photo's files cannot be found again.
        LostUploads.push_back(NameOf(*record));
        return nullptr;
    }
    record->SetOwner(Uid);  // only the account's own photos wait for upload
    try {
        core::db::statement owner(SalvageOwner, *Database);
        owner.bind_int(1, ownerId);
        // Replaces the account's uid only when the users row could be read.
        if (core::db::query found(owner); found.has_row()) {
            record->SetOwner(core::utf8_to_wide(owner.column_text(0)));
        }
    } catch (const std::exception& error) {
        LogFailure(L"The owner of a waiting upload could not be read: " +
                   core::utf8_to_wide(error.what()));
    }
    // Collected first and added to the record afterwards, so that a failure can replace a partial
    // list. If original was read before the error, the result is original and thumb, not original
    // twice.
    std::vector<const RecordStreamType*> types;
    try {
        core::db::statement streams(SalvageStreams, *Database);
        streams.bind_int(1, recordId);
        for (core::db::query rows(streams); rows.has_row(); rows.next()) {
            const std::wstring name = core::utf8_to_wide(streams.column_text(0));
            if (name == RecordStreamType::Original.GetText()) {
                types.push_back(&RecordStreamType::Original);
            } else if (name == RecordStreamType::Thumb.GetText()) {
                types.push_back(&RecordStreamType::Thumb);
            }
        }
    } catch (const std::exception& error) {
        // A waiting upload always has both files; the start checks that they are there.
        LogFailure(L"The files of a waiting upload could not be read: " +
                   core::utf8_to_wide(error.what()));
        types = {&RecordStreamType::Original, &RecordStreamType::Thumb};
    }
    for (const auto* type : types) {
        const auto stream = record->CreateStream(*type);
        if (record->AddStream(stream)) {
            stream->SetParent(record);
        }
    }
    return record;
}

// Saves the salvaged records in one transaction with a savepoint for each, so a record that fails
// is undone alone while the others go on. If the outer transaction fails, all of them count as
// lost.
void CacheDB::CarryOver(const std::vector<std::shared_ptr<Record>>& records) noexcept {
    if (records.empty()) {
        return;
    }
    std::vector<std::wstring> kept;
    std::vector<std::wstring> lost;
    try {
        // Goes to the outer handler, which reports each record as lost.
        if (NeedsRebuild) {
            throw core::invalid_operation_exception("The cache database was not rebuilt.");
        }
        CacheTransaction transaction(*Database, "BEGIN IMMEDIATE");
        std::map<std::wstring, int> owners;
        for (const auto& record : records) {
            bool saved = false;
            try {
                CacheTransaction one(*Database);
                SaveRecord(*record, owners);
                // SaveRecord returns quietly when the owner has no users row, so the lack of an
                // exception does not prove that the photo was stored; looking its guid up does.
                saved = QueryId(CacheSql::GetRecordId, core::wide_to_utf8(record->GetGuid())) != -1;
                one.Commit();
            } catch (const std::exception& error) {
                // The savepoint is already rolled back here, and with it any attribute name this
                // record added. A remembered id of such a name would give the next record
                // attributes that point to no name. owners stays valid, as saving a record adds no
                // users row.
                AttributeNameIds.clear();
                saved = false;
                LogFailure(core::utf8_to_wide(error.what()));
            }
            (saved ? kept : lost).push_back(NameOf(*record));
        }
        transaction.Commit();
        // Logged only after the commit, since until then a kept upload can still be lost.
        for (const auto& name : kept) {
            LogFailure(L"The rebuild kept the waiting upload of " + name + L".");
        }
    } catch (const std::exception& error) {
        AttributeNameIds.clear();
        LogFailure(L"Waiting uploads could not be carried over: " +
                   core::utf8_to_wide(error.what()));
        // Rebuilt from the full list, because the commit that failed also undid the kept ones.
        // With two kept and one lost, this gives three names, none of them twice.
        lost.clear();
        for (const auto& record : records) {
            lost.push_back(NameOf(*record));
        }
    }
    LostUploads.insert(LostUploads.end(), lost.begin(), lost.end());
}

// Must run after SalvageUploadJobs and CarryOver, which fill LostUploads. A record that was
// carried over but lacks its mark, source or original name is also reason for the note.
void CacheDB::NoteRepair(const std::vector<std::shared_ptr<Record>>& records) noexcept {
    bool whole = LostUploads.empty();
    for (const auto& record : records) {
        whole = whole && IsWhole(*record);
    }
    if (whole) {
        return;
    }
    try {
        std::ofstream note(RepairNoteFile(), std::ios::trunc);
        note << "A repair lost waiting uploads or details of them.\n";
        // A stream reports a failed open or write by its state and not by an exception, so the
        // flush is tested here.
        if (!note.flush()) {
            LogFailure(L"The repair could not be noted.");
        }
    } catch (const std::exception& error) {
        LogFailure(L"The repair could not be noted: " + core::utf8_to_wide(error.what()));
    }
}

std::filesystem::path CacheDB::RepairNoteFile() const {
    std::filesystem::path note = core::to_path(GetDatabasePath());
    // Appends to the file name without a separator: cache.db becomes cache.db.repaired, in the
    // same folder.
    note += ".repaired";
    return note;
}

namespace {

std::filesystem::path UnnotedFile(const std::wstring& database) {
    std::filesystem::path note = core::to_path(database);
    note += ".unnoted";
    return note;
}

}  // namespace

// Leaves a mark beside the database, not in it, so it does not depend on the database being
// writable. UnnotedUploads looks only at whether the file exists; its text is for a human reader.
void CacheDB::NoteUnnotedUpload() noexcept {
    try {
        std::ofstream note(UnnotedFile(GetDatabasePath()), std::ios::trunc);
        note << "An upload's reservation could not be kept.\n";
    } catch (const std::exception& error) {
        LogFailure(L"The upload could not be noted: " + core::utf8_to_wide(error.what()));
    }
}

bool CacheDB::UnnotedUploads() const {
    try {
        std::error_code error;
        // With the error_code form, a path that cannot be examined gives false instead of an
        // exception.
        return std::filesystem::exists(UnnotedFile(GetDatabasePath()), error);
    } catch (const std::exception&) {
        return false;
    }
}

void CacheDB::ForgetUnnotedUploads() noexcept {
    try {
        std::error_code ignored;
        std::filesystem::remove(UnnotedFile(GetDatabasePath()), ignored);
    } catch (const std::exception&) {
        // Asked again at the next start.
    }
}

bool CacheDB::RepairedLately() const {
    try {
        std::error_code error;
        const auto written = std::filesystem::last_write_time(RepairNoteFile(), error);
        // The age counts from the last write, so a further repair, which rewrites the note, starts
        // it again. Without a note, error is set and the answer is false.
        return !error && std::filesystem::file_time_type::clock::now() - written < RepairNoteAge;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace Logic
