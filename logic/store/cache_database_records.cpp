// Photo records and pending uploads of the cache database.
#include <algorithm>

#include "logic/model/base_record.h"
#include "logic/model/record_stream.h"
#include "logic/store/cache_database.h"
#include "logic/store/cache_database_impl.h"
#include "logic/store/cache_database_sql.h"

namespace Logic {

bool CacheDB::SaveRecords(const std::vector<std::shared_ptr<Record>>& records) {
    return TrySaveRecords(records) == Failure::None;
}

// One transaction covers the whole list, so an exception at any record leaves the database as it
// was before the call. The returned Failure tells a lock held by another program (Busy) from other
// failures, and a given wait replaces the usual busy time-out for this call alone.
CacheDB::Failure CacheDB::TrySaveRecords(const std::vector<std::shared_ptr<Record>>& records,
                                         std::optional<std::chrono::milliseconds> wait) {
    return RunChecked(
        Access::Write,
        [&] {
            // The owners' row ids do not change inside the transaction: each is looked up once.
            std::map<std::wstring, int> owners;
            for (const auto& record : records) {
                if (record) {
                    SaveRecord(*record, owners);
                }
            }
        },
        wait);
}

// Pulls batches until next returns an empty one; a batch holding only null pointers does not end
// the loop. The batches share one transaction, so a failure in the last undoes the first. next
// runs while Lock, a plain std::mutex, is held: a source that calls back into a method built on
// Run would lock it twice.
bool CacheDB::SaveRecordsFrom(const RecordSource& next) {
    return Run(Access::Write, [&] {
        std::map<std::wstring, int> owners;
        for (auto records = next(); !records.empty(); records = next()) {
            for (const auto& record : records) {
                if (record) {
                    SaveRecord(*record, owners);
                }
            }
        }
    });
}

// Inserts or updates by guid. It must run inside an open transaction, since one record takes
// several statements, and owners may live only as long as that transaction.
void CacheDB::SaveRecord(const Record& record, std::map<std::wstring, int>& owners) {
    const std::string guid = core::wide_to_utf8(record.GetGuid());
    int recordId = QueryId(CacheSql::GetRecordId, guid);
    // Row ids are never reused (AUTOINCREMENT), so nothing can refer to a row made just now:
    // its streams, attributes and upload job are written without looking for earlier ones.
    const bool added = recordId == -1;
    if (added) {
        recordId = InsertRecordRow(record, guid, owners);
        if (recordId == -1) {
            return;  // only the account's own and its friends' records are kept
        }
    } else {
        // An existing row gets only a new description; its owner and mime type stay as first
        // stored.
        Execute(CacheSql::UpdateRecordDescription, core::wide_to_utf8(record.GetDescription()),
                recordId);
    }
    SaveRecordStreams(record, recordId, added);
    SaveRecordAttributes(record, recordId, added);
    SaveUploadJob(record, recordId, added);
}

int CacheDB::InsertRecordRow(const Record& record, const std::string& guid,
                             std::map<std::wstring, int>& owners) {
    const int mimeTypeId = GetRecordMimeTypeId(record.GetType().GetText());
    auto owner = owners.find(record.GetOwner());
    // An owner without a users row is remembered as -1 too, so a hundred records of one unknown
    // owner cost one query, not a hundred.
    if (owner == owners.end()) {
        owner = owners
                    .emplace(record.GetOwner(),
                             QueryId(CacheSql::GetUserId, core::wide_to_utf8(record.GetOwner())))
                    .first;
    }
    // Reported by value, not by an exception, so that the other records of the transaction are
    // still saved.
    if (owner->second == -1) {
        return -1;
    }
    return Insert(CacheSql::InsertRecord, mimeTypeId, owner->second, guid,
                  core::wide_to_utf8(record.GetDescription()));
}

void CacheDB::SaveRecordStreams(const Record& record, int recordId, bool added) {
    // One row per kind of file, also when a record holds two streams of one kind.
    std::vector<int> written;
    // For a new row the list stands in for the query: with two original streams, the first puts
    // its type id there and the second finds it and is skipped. For an existing row the query also
    // sees rows inserted earlier in this loop, as it runs on the same connection. Rows of streams
    // that the record no longer holds are left alone.
    for (unsigned index = 0; index < record.GetStreamCount(); ++index) {
        const auto stream = record.GetStreamAt(index);
        if (stream->IsEmpty()) {
            continue;
        }
        const int typeId = GetRecordStreamTypeId(stream->GetType().GetText());
        const bool present =
            added ? std::find(written.begin(), written.end(), typeId) != written.end()
                  : QueryId(CacheSql::GetRecordStreamId, recordId, typeId) != -1;
        if (typeId != -1 && !present) {
            Execute(CacheSql::InsertRecordStream, typeId, recordId);
            written.push_back(typeId);
        }
    }
}

void CacheDB::SaveRecordAttributes(const Record& record, int recordId, bool added) {
    std::wstring name;
    std::wstring value;
    // Merges rather than replaces: stored attributes that the record lacks stay. A row with a=1
    // and b=2, saved from a record with only a=3, ends with a=3 and b=2. FinishTrace relies on
    // this.
    for (unsigned index = 0; index < record.GetAttributeCount(); ++index) {
        if (!record.GetAttributeAt(index, name, value)) {
            continue;
        }
        const std::string name8 = core::wide_to_utf8(name);
        const std::string value8 = core::wide_to_utf8(value);
        int nameId = GetRecordAttributeNameId(name8);
        // A name is UNIQUE in its table, so it is inserted only after the lookup found none.
        if (nameId == -1) {
            nameId = Insert(CacheSql::InsertRecordAttributeName, name8);
        }
        if (added || QueryId(CacheSql::GetRecordAttributeId, recordId, nameId) == -1) {
            Execute(CacheSql::InsertRecordAttribute, nameId, value8, recordId);
        } else {
            Execute(CacheSql::UpdateRecordAttribute, value8, recordId, nameId);
        }
    }
}

void CacheDB::SaveUploadJob(const Record& record, int recordId, bool added) {
    // Brings the job row in line with the pending flag. The job of a record that is still pending
    // is not touched and keeps its job_added time; a second insert would break the UNIQUE
    // record_id and roll everything back.
    const bool hasJob = !added && QueryId(CacheSql::GetUploadJobId, recordId) != -1;
    if (!hasJob && record.IsUploadPending()) {
        Execute(CacheSql::InsertUploadJob, recordId);
    } else if (hasJob && !record.IsUploadPending()) {
        Execute(CacheSql::DeleteUploadJob, recordId);
    }
}

void CacheDB::DeleteRecordRows(const std::vector<std::shared_ptr<Record>>& records) {
    for (const auto& record : records) {
        if (!record) {
            continue;
        }
        // A guid without a row is skipped, so removing records that were not stored counts as
        // success.
        const int recordId = QueryId(CacheSql::GetRecordId, core::wide_to_utf8(record->GetGuid()));
        if (recordId != -1) {
            DeleteRecordRow(recordId);
        }
    }
}

void CacheDB::DeleteRecordRow(int recordId) {
    // The dependent rows go first: they refer to user_records by foreign key, and where SQLite
    // enforces those keys, deleting the record first would fail.
    Execute(CacheSql::DeleteRecordAttributes, recordId);
    Execute(CacheSql::DeleteRecordStreams, recordId);
    // The pending-upload row goes whatever the record in memory says.
    Execute(CacheSql::DeleteUploadJob, recordId);
    Execute(CacheSql::DeleteRecord, recordId);
}

bool CacheDB::RemoveRecords(const std::vector<std::shared_ptr<Record>>& records,
                            std::optional<std::chrono::milliseconds> wait) {
    return RunChecked(
               Access::Write, [&] { DeleteRecordRows(records); }, wait) == Failure::None;
}

bool CacheDB::RemoveRecordsFrom(const RecordSource& next) {
    return Run(Access::Write, [&] {
        for (auto records = next(); !records.empty(); records = next()) {
            DeleteRecordRows(records);
        }
    });
}

bool CacheDB::RemoveRecord(const std::shared_ptr<Record>& record) {
    return RemoveRecords({record});
}

// Gives true also when no row has oldGuid. A newGuid that another row already has breaks the
// UNIQUE constraint, so the call gives false and both rows stay as they were.
bool CacheDB::SetRecordGuid(const std::wstring& oldGuid, const std::wstring& newGuid) {
    return Run(Access::Write, [&] {
        const std::string newGuid8 = core::wide_to_utf8(newGuid);
        const int recordId = QueryId(CacheSql::GetRecordId, core::wide_to_utf8(oldGuid));
        if (recordId != -1) {
            Execute(CacheSql::UpdateRecordGuid, newGuid8, recordId);
        }
    });
}

// Looks the guid up in two ways, as a record's own guid and through a finished trace, and counts a
// match only when that row has no upload job. False also covers a read that failed before a match
// was found.
bool CacheDB::HasFinishedRecord(const std::wstring& guid) {
    bool found = false;
    Run(Access::Read, [&] {
        for (const char* sql : {CacheSql::GetRecordId, CacheSql::GetRecordIdByFinishedTrace}) {
            const int recordId = QueryId(sql, core::wide_to_utf8(guid));
            found = found || (recordId != -1 && QueryId(CacheSql::GetUploadJobId, recordId) == -1);
        }
    });
    return found;
}

// Moves an upload's trace to its final guid. Say the trace is row 5: if no row has guid, row 5
// takes it (Renamed); if row 7 has it and is not waiting, row 7 gets the attribute and row 5 is
// deleted (Joined); if row 7 still has an upload job, nothing changes and the result is Failed.
CacheDB::TraceFinish CacheDB::FinishTrace(const std::wstring& traceGuid, const std::wstring& guid,
                                          const std::wstring& name, const std::wstring& value) {
    TraceFinish finish = TraceFinish::Failed;
    const bool done = Run(Access::Write, [&] {
        finish = TraceFinish::Failed;
        const std::string guid8 = core::wide_to_utf8(guid);
        const int traceId = QueryId(CacheSql::GetRecordId, core::wide_to_utf8(traceGuid));
        const int recordId = QueryId(CacheSql::GetRecordId, guid8);
        if (recordId == -1) {
            if (traceId != -1) {
                Execute(CacheSql::UpdateRecordGuid, guid8, traceId);
            }
            finish = TraceFinish::Renamed;  // a trace with no row here is saved under the guid
            return;
        }
        // This test must come before the deletion below: with equal ids, deleting the trace would
        // delete the finished record itself.
        if (recordId == traceId) {
            finish = TraceFinish::Renamed;  // the trace's row has the guid already
            return;
        }
        // Leaves finish at Failed. The transaction still commits, but nothing has been written in
        // it.
        if (QueryId(CacheSql::GetUploadJobId, recordId) != -1) {
            return;
        }
        // The carrier holds this one attribute, so the merge leaves the row's other attributes as
        // they are. An empty value is not written over a stored one.
        if (!value.empty()) {
            PhotoRecord carrier;
            carrier.SetAttribute(name, value);
            SaveRecordAttributes(carrier, recordId, false);
        }
        if (traceId != -1) {
            DeleteRecordRow(traceId);
        }
        finish = TraceFinish::Joined;
    });
    // finish may already say Joined or Renamed when the commit fails, so it counts only if the
    // transaction went through.
    return done ? finish : TraceFinish::Failed;
}

// Unlike the overload that returns the list, this one lets the caller tell a failed read from an
// empty queue. Records are appended to out, and those read before a failure stay in it.
bool CacheDB::LoadUploadJobs(std::vector<std::shared_ptr<Record>>& out) {
    return LoadRecordRows(CacheSql::SelectUploadJobs, true, out);
}

std::vector<std::shared_ptr<Record>> CacheDB::LoadRecords() {
    std::vector<std::shared_ptr<Record>> out;
    LoadRecordRows(CacheSql::SelectStoredRecords, false, out);
    return out;
}

std::vector<std::shared_ptr<Record>> CacheDB::LoadRecordsOf(const std::wstring& uid) {
    std::vector<std::shared_ptr<Record>> out;
    LoadRecordRows(CacheSql::SelectStoredRecordsOfUser, false, out, &uid);
    return out;
}

// The query must give row id, owner uid, guid and description in this order, and take the uid as
// its first parameter when one is passed.
bool CacheDB::LoadRecordRows(const char* sql, bool pending,
                             std::vector<std::shared_ptr<Record>>& out, const std::wstring* uid) {
    return Run(Access::Read, [&] {
        Use use(Statement(sql));
        if (uid != nullptr) {
            use.Stmt.bind_text(1, core::wide_to_utf8(*uid));
        }
        // LoadRecord runs its own statements while this one is still stepping. They share the read
        // transaction, so a record and its attributes come from the same state of the file.
        for (core::db::query rows(use.Stmt); rows.has_row(); rows.next()) {
            out.push_back(LoadRecord(use.Stmt.column_int(0), use.Stmt.column_text(1),
                                     use.Stmt.column_text(2), use.Stmt.column_text(3), pending));
        }
    });
}

std::vector<std::shared_ptr<Record>> CacheDB::LoadUploadJobs() {
    std::vector<std::shared_ptr<Record>> out;
    LoadUploadJobs(out);
    return out;
}

std::shared_ptr<Record> CacheDB::LoadRecord(int recordId, const std::string& owner,
                                            const std::string& guid, const std::string& description,
                                            bool pending) {
    auto record = std::make_shared<PhotoRecord>();
    record->SetOwner(core::utf8_to_wide(owner));
    record->SetGuid(core::utf8_to_wide(guid));
    record->SetDescription(core::utf8_to_wide(description));
    record->SetGeneration(0);
    record->SetUploadPending(pending);

    {
        // The block ends this use, and so resets the attribute statement, before the stream
        // statement starts.
        Use use(Statement(CacheSql::SelectRecordAttributes));
        CacheBind::BindAll(use.Stmt, recordId);
        for (core::db::query rows(use.Stmt); rows.has_row(); rows.next()) {
            record->SetAttribute(core::utf8_to_wide(use.Stmt.column_text(0)),
                                 core::utf8_to_wide(use.Stmt.column_text(1)));
        }
    }

    // The row ids of the two kinds are looked up by name instead of being assumed. A stream row
    // holds no path or size, only its kind, so the streams made below tell which files belong to
    // the record.
    const int originalId = GetRecordStreamTypeId(RecordStreamType::Original.GetText());
    const int thumbId = GetRecordStreamTypeId(RecordStreamType::Thumb.GetText());
    Use use(Statement(CacheSql::SelectRecordStreams));
    CacheBind::BindAll(use.Stmt, recordId);
    for (core::db::query rows(use.Stmt); rows.has_row(); rows.next()) {
        const int typeId = use.Stmt.column_int(0);
        const RecordStreamType* type = typeId == originalId ? &RecordStreamType::Original
                                       : typeId == thumbId  ? &RecordStreamType::Thumb
                                                            : nullptr;
        if (type == nullptr) {
            continue;  // a kind of file this program does not know
        }
        const auto stream = record->CreateStream(*type);
        if (record->AddStream(stream)) {
            stream->SetParent(record);
        }
    }
    return record;
}

}  // namespace Logic
