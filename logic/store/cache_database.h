#pragma once
// Logic::CacheDB owns the one SQLite connection to an account's cache database (mode 0600 in a
// 0700 metadata folder): it opens the file, checks its integrity, schema version and tables,
// rebuilds a damaged or foreign file in place, and offers whole-list load and save operations that
// each run as one transaction. Checking and rebuilding hold an flock on "<file>.lock", so two
// programs opening at once agree on one file. A mutex makes one operation run at a time, whatever
// thread calls. Operations never throw: a failure rolls the operation back, is logged at severity
// 2 and is reported as false. A database locked by another program is waited for, never rebuilt:
// past the wait the object is not ready and the next operation checks again. A rebuild carries the
// waiting uploads it can still read over into the new file and keeps the names of those it could
// not (TakeLostUploads). Construction throws
// core::invalid_operation_exception only when the folder or the file cannot be made or opened.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/db/database.h"
#include "core/keyed_hash.h"
#include "logic/model/friend.h"
#include "logic/model/gallery.h"
#include "logic/model/record.h"
#include "logic/store/listed_guids.h"

namespace Logic {

class ConfigSection;

class CacheDB {
public:
    // The database lies in mediaFolder/uid/metadata/uid.db; names that could leave their folder
    // are made safe first.
    // Another program's lock is waited for at most `wait` at each step.
    static constexpr std::chrono::milliseconds DefaultWait{core::db::database::busy_timeout_ms};

    // openNow false: the file (and its folders) is made by the first operation, not here.
    CacheDB(const std::wstring& uid, const std::wstring& mediaFolder,
            std::chrono::milliseconds wait = DefaultWait, bool openNow = true);
    // The account's uid and media folder from its settings record (empty when it has none).
    explicit CacheDB(const std::shared_ptr<ConfigSection>& config,
                     std::chrono::milliseconds wait = DefaultWait, bool openNow = true);
    virtual ~CacheDB();
    CacheDB(const CacheDB&) = delete;
    CacheDB& operator=(const CacheDB&) = delete;

    // Inserts the new friends and updates the rows whose status or shown choice differ; a row
    // that already says the same is not written.
    bool SaveUsers(const std::vector<Friend>& friends);
    bool SaveUsers(const std::vector<const Friend*>& friends);
    bool SaveUser(const Friend& value);
    bool LoadUsers(std::vector<Friend>& out);
    std::vector<Friend> LoadUsers();
    // Hands each stored friend's uid (UTF-8, valid during the call), status and shown choice to
    // `each`, without making a friend of them; false when the read failed (logged).
    using UserVisitor = std::function<void(std::string_view uid, int status, bool shown)>;
    bool ReadUsers(const UserVisitor& each);
    // The guids of the user's stored photo records that do not wait for upload (empty when the
    // operation failed, logged).
    std::vector<std::wstring> LoadRecordGuidsOf(const std::wstring& uid);
    // Removes the user's row unless a record row names it: true when no row of the user is left,
    // false when one is or the operation failed.
    bool RemoveUserWithoutRecords(const std::wstring& uid);

    bool SaveGalleries(const std::vector<std::shared_ptr<Gallery>>& galleries);
    bool SaveGallery(const std::shared_ptr<Gallery>& gallery);
    bool LoadGalleries(std::vector<std::shared_ptr<Gallery>>& out);
    std::vector<std::shared_ptr<Gallery>> LoadGalleries();

    // Why an operation failed: the disk or the file is full, another program held the file past
    // the wait, or anything else.
    enum class Failure { None, Full, Busy, Other };
    static Failure FailureOf(const core::db::sqlite3_error& error);

    bool SaveRecords(const std::vector<std::shared_ptr<Record>>& records);
    // Saves the lists `next` hands out, all in one transaction, until it hands out an empty one;
    // it runs while the store is held, so it must not wait for anything. False when a save failed
    // (nothing of the transaction is kept).
    using RecordSource = std::function<std::vector<std::shared_ptr<Record>>()>;
    bool SaveRecordsFrom(const RecordSource& next);
    // SaveRecords telling why it failed. `wait`, when given, is how long another program's lock is
    // waited for in this operation alone (whether the file was held before or not); a shorter
    // wait than the object's that runs out does not count as the file being held.
    Failure TrySaveRecords(const std::vector<std::shared_ptr<Record>>& records,
                           std::optional<std::chrono::milliseconds> wait = std::nullopt);
    // Whether a photo record that does not wait for upload is stored under the guid, or was
    // finished from the trace of that guid ("upload.trace"); false also when the operation failed
    // (logged).
    bool HasFinishedRecord(const std::wstring& guid);
    // `wait`, when given, as for TrySaveRecords.
    bool RemoveRecords(const std::vector<std::shared_ptr<Record>>& records,
                       std::optional<std::chrono::milliseconds> wait = std::nullopt);
    // Removes the records of the lists `next` hands out, in one transaction, as SaveRecordsFrom
    // saves them.
    bool RemoveRecordsFrom(const RecordSource& next);
    bool RemoveRecord(const std::shared_ptr<Record>& record);
    bool SetRecordGuid(const std::wstring& oldGuid, const std::wstring& newGuid);
    // A waiting upload's trace (the record of `traceGuid`) whose photo is on the service as
    // `guid`, decided in one write, so that a record of the photo another writer (a sign-in's
    // listing, another program) stores meanwhile is neither lost nor doubled. Joined: the store
    // held that photo's finished record; it gets the attribute `name` (when `value` is not empty)
    // and the trace's rows go. Renamed: it held none; the trace's row (if any) takes the guid.
    // Failed: nothing was written (the operation failed, logged, or the guid's record waits for
    // upload).
    enum class TraceFinish { Joined, Renamed, Failed };
    TraceFinish FinishTrace(const std::wstring& traceGuid, const std::wstring& guid,
                            const std::wstring& name, const std::wstring& value);
    bool LoadUploadJobs(std::vector<std::shared_ptr<Record>>& out);
    std::vector<std::shared_ptr<Record>> LoadUploadJobs();
    // The stored photo records that do not wait for upload, with their attributes and kinds of
    // stream (local streams; generation 0). Empty when the operation failed (logged).
    std::vector<std::shared_ptr<Record>> LoadRecords();
    // The same, of one user only.
    std::vector<std::shared_ptr<Record>> LoadRecordsOf(const std::wstring& uid);
    // The store's photo records that do not wait for upload as their rows are now, with their
    // owners' names, of the user alone when one is given: a whole list asked for afterwards may
    // find some of them gone (RemoveRows). nullopt when the read failed (logged).
    std::optional<StoredPhotoRows> ReadPhotoRows(const std::wstring* uid = nullptr);
    // Runs with the names of stored files that no record row names any more.
    using GoneFilesWork = std::function<void(const std::vector<std::wstring>& names)>;
    // After whole photo lists were read: the rows they found gone (StoredPhotoRows::UnlistedOf,
    // of `before`, read before the lists were asked for) go with their streams, attributes and
    // kept copy digest, in short transactions, each row only while it is still its owner's, with
    // the guid read and no upload waiting. Inside each transaction, once its rows are gone,
    // `files` gets the names of their stored files that no row names (each looked up through the
    // index of the guids' last parts, NamesFile), so that no program names one again before it is
    // deleted. Rows made after `before` stay: a photo that another program finished meanwhile is
    // not taken for a deleted one. No rows leave the store untouched. Answers the guids removed;
    // nullopt when a step failed (logged; what went until then stays gone).
    std::optional<std::vector<std::wstring>> RemoveRows(std::vector<StoredPhotoRows::Row> rows,
                                                        const GoneFilesWork& files);
    // Whether the store keeps the owner's photo of the guid: true when its row is there, false
    // when the owner's row is there but the photo's is not (it was removed); nullopt when the
    // store keeps nothing of the owner (not a friend stored here) or the read failed (logged).
    std::optional<bool> KeepsPhoto(const std::wstring& owner, const std::wstring& guid);
    // For each of `names` (stored files' names, as MakeStoredFileName makes them), whether a
    // photo record or waiting upload of the file, of any owner, names it. Each name is looked up
    // through the index of the guids' last parts, so the cost is that of the names asked about,
    // whatever the number of rows. nullopt when the store could not be read (logged).
    std::optional<std::vector<bool>> NamedFiles(const std::vector<std::wstring>& names);
    // Runs `work` with what NamedFiles answers, looked up inside one write transaction that the
    // work runs in too: no program adds or drops a record until it returns, so no row written
    // meanwhile names a file the work deletes. False, and `work` not run, when the names could not
    // be looked up (logged); false also when `work` threw.
    using NamedFilesWork = std::function<void(const std::vector<bool>& named)>;
    bool WithNamedFiles(const std::vector<std::wstring>& names, const NamedFilesWork& work);

    // Returns the pages held in the connection's cache to the heap (after a sign-in, which fills
    // it); failures are logged.
    void ReleaseMemory() noexcept;

    // The waiting uploads that a rebuild of a damaged file could not carry over, each by the name
    // of its photo (an empty name stands for those whose rows could not be read at all); each is
    // handed out once.
    std::vector<std::wstring> TakeLostUploads();
    // Whether a repair of this file could not carry every waiting upload over whole (lost, or
    // kept without its source file or name) within RepairNoteAge: a later upload of a photo whose
    // trace is not found asks the service whether an earlier, cut-off upload of it got there.
    // The note is a file beside the database ("<file>.repaired"), so every program sees it.
    static constexpr std::chrono::hours RepairNoteAge{24 * 30};
    bool RepairedLately() const;
    // A reservation of an upload that this file could not keep (a full disk): noted beside the
    // file ("<file>.unnoted"), so that the next start asks the service about every waiting upload
    // (UnnotedUploads) until a start's look-ups answered them all (ForgetUnnotedUploads).
    void NoteUnnotedUpload() noexcept;
    bool UnnotedUploads() const;
    void ForgetUnnotedUploads() noexcept;

    // The digest (FileDigest) of the copy on the service of the listed photo of the guid, as
    // kept by KeepCopyDigest; empty when none is kept or it could not be read.
    std::wstring CopyDigest(const std::wstring& guid);
    // Whether some listed photo's copy kept here has the digest (false also when unread).
    bool HasCopyDigest(const std::wstring& digest);
    // Keeps the digest of the listed photo's copy on the service; false when it was not written.
    bool KeepCopyDigest(const std::wstring& guid, const std::wstring& digest);

    std::wstring GetDatabasePath() const;
    // How long another program's lock is waited for at each step.
    std::chrono::milliseconds GetWait() const { return Wait; }
    // False while the file is not checked (held by another program past the wait) or could not be
    // rebuilt; the next operation tries again.
    bool IsValid() const { return Ready; }
    // Whether the last operation found the file held by another program past the wait. While it
    // is, each operation tries only briefly, so that a long hold costs one wait, not one each.
    bool IsHeldElsewhere() const { return HeldElsewhere; }
    // The other programs that have the file open, as "sqlite3, process 4242", joined by "; ";
    // empty when none can be seen.
    std::wstring DescribeHolders() const;

private:
    enum class Access { Read, Write };

    // Opens, checks and (when damaged or foreign) rebuilds the file; throws a lock failure.
    void Prepare();
    void Open(const std::filesystem::path& path);
    void Configure();
    // Empties the file in place: it is never deleted, so another program's connection stays valid.
    void Drop();
    void Validate();
    bool IsSound();
    // Adds the tables and indexes after the first `kept` of CacheSchema::Tables, which a file of
    // an earlier version lacks; throws its failure.
    void Upgrade(std::size_t kept);
    void CreateSchema();
    // Runs one whole operation under the lock and inside one transaction (or savepoint).
    template <class Work>
    bool Run(Access access, Work&& work);
    template <class Work>
    Failure RunChecked(Access access, Work&& work,
                       std::optional<std::chrono::milliseconds> wait = std::nullopt);
    // The waiting uploads of a damaged file, read before the rebuild empties it (rows that cannot
    // be read are named in LostUploads), and written into the rebuilt file.
    std::vector<std::shared_ptr<Record>> SalvageUploadJobs() noexcept;
    std::shared_ptr<Record> SalvageRecord(int recordId);
    // The record ids the query selects (its first column), added to `ids`; throws its failure.
    void ReadIds(const char* sql, std::vector<int>& ids);
    void CarryOver(const std::vector<std::shared_ptr<Record>>& records) noexcept;
    // Writes the repair note when the repair lost uploads or details of them.
    void NoteRepair(const std::vector<std::shared_ptr<Record>>& records) noexcept;
    std::filesystem::path RepairNoteFile() const;
    // Notes whether another program held the file, and sets the connection's wait to match.
    void NoteHeld(bool held) noexcept;
    // The connection's wait as the file's state asks for it.
    void SetUsualWait() noexcept;
    // A warning (severity 2) that names the database file.
    void LogFailure(const std::wstring& text) const noexcept;

    int GetUserStatusId(int status);
    int GetGalleryStatusId(int status);
    int GetRecordMimeTypeId(const std::wstring& type);
    int GetRecordStreamTypeId(const std::wstring& type);
    int GetRecordAttributeNameId(const std::string& name);
    template <class Key>
    int CachedId(std::map<Key, int>& ids, const Key& key, const char* sql, const std::string& name);

    // A prepared statement kept for the connection's lifetime and reset after each use.
    class Use;
    class OwnWait;
    core::db::statement& Statement(const char* sql);
    template <class... Args>
    int QueryId(const char* sql, const Args&... args);
    template <class... Args>
    void Execute(const char* sql, const Args&... args);
    template <class... Args>
    int Insert(const char* sql, const Args&... args);
    int LastInsertId() const;

    // owners caches the owners' row ids (-1: not stored) for one transaction.
    void SaveRecord(const Record& record, std::map<std::wstring, int>& owners);
    // Deletes the rows of each record's guid (its streams, attributes and upload job with it).
    void DeleteRecordRows(const std::vector<std::shared_ptr<Record>>& records);
    void DeleteRecordRow(int recordId);
    // Removes one row RemoveRows was given, when it is still its owner's, has the guid read
    // before and does not wait for upload: its guid joins `gone` and its stored file's name
    // `names`.
    void RemoveUnlistedRow(const StoredPhotoRows::Row& row, std::vector<std::wstring>& gone,
                           std::vector<std::wstring>& names);
    // Whether a row names the stored file's name: the rows its guid's last part may come from
    // are read through their index and told apart by the name they make.
    bool NamesFile(const std::wstring& name);
    std::vector<bool> LookUpNamedFiles(const std::vector<std::wstring>& names);
    // The steps of SaveRecord. `added`: the record's row was made in this call. InsertRecordRow
    // gives the new row's id, or -1 (nothing written) when the owner is not stored.
    int InsertRecordRow(const Record& record, const std::string& guid,
                        std::map<std::wstring, int>& owners);
    void SaveRecordStreams(const Record& record, int recordId, bool added);
    void SaveRecordAttributes(const Record& record, int recordId, bool added);
    void SaveUploadJob(const Record& record, int recordId, bool added);
    // The records the query selects; a uid given is bound as its one parameter.
    bool LoadRecordRows(const char* sql, bool pending, std::vector<std::shared_ptr<Record>>& out,
                        const std::wstring* uid = nullptr);
    std::shared_ptr<Record> LoadRecord(int recordId, const std::string& owner,
                                       const std::string& guid, const std::string& description,
                                       bool pending);

    std::wstring Uid;
    std::wstring FileName;  // the uid as one safe path component
    std::wstring MediaFolder;
    std::chrono::milliseconds Wait;
    std::shared_ptr<core::db::database> Database;
    bool NeedsRebuild = true;
    std::atomic<bool> Ready{false};
    std::atomic<bool> HeldElsewhere{false};
    std::map<int, int> UserStatusIds;
    std::map<std::string, int> MimeTypeIds;
    std::map<std::string, int> StreamTypeIds;
    std::map<std::string, int> AttributeNameIds;
    std::map<int, int> GalleryStatusIds;
    std::unordered_map<std::string_view, std::unique_ptr<core::db::statement>> Statements;
    std::vector<std::wstring> LostUploads;
    std::mutex Lock;
};

}  // namespace Logic
