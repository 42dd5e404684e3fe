/*
 * Opens, checks and, when needed, rebuilds the SQLite file that holds one account's cached
 * metadata, and offers the transactions, prepared statements and id look-ups for working with it.
 * Prepare sets the order: the file is made private and opened, a lock file is taken, the contents
 * are checked or upgraded, and an unsound file is made anew around the upload jobs saved from it.
 * A busy file is not a damaged one: lock failures leave as exceptions before they can lead to a
 * rebuild. Statements and cached ids belong to the open database's contents and are dropped before
 * these are.
 */
#include "logic/store/cache_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/file_holders.h"
#include "core/format.h"
#include "logic/model/path_rules.h"
#include "logic/store/cache_database_impl.h"
#include "logic/store/cache_database_schema.h"
#include "logic/store/cache_database_sql.h"
#include "logic/store/config_file.h"
#include "logic/store/private_file.h"

namespace Logic {

namespace {

// The position gives the status number: friend statuses count from 1 and gallery statuses from 0.
// The texts are the names looked up in the database, so a change of order or spelling breaks the
// id look-ups.
const std::array<const char*, 4> FriendStatusNames = {"authorized", "nonauthorized", "invited",
                                                      "notinlist"};
const std::array<const char*, 4> GalleryStatusNames = {"subscribed", "unsubscribed",
                                                       "pending-subscribe", "pending-unsubscribe"};

// A warning names the database file it is about.
void LogWarning(const std::wstring& file, const std::wstring& text) noexcept {
    try {
        core::log::write(2, L"CacheDB '" + file + L"': " + text);
    } catch (...) {
        // Nothing is left to report with.
    }
}

// Converting the text may itself throw, hence a try of its own. Rollback calls this on the way out
// of a destructor, where an exception would end the program.
void LogWarning(const std::wstring& file, const std::exception& error) noexcept {
    try {
        LogWarning(file, core::utf8_to_wide(error.what()));
    } catch (...) {
        // Nothing is left to report with.
    }
}

std::wstring FileOf(core::db::database& db) {
    // SQLite may have no file name to give, so a null is turned into the empty text.
    const char* name = sqlite3_db_filename(db.handle(), "main");
    return core::utf8_to_wide(name == nullptr ? "" : name);
}

// Accepts a missing section or user, because the delegating constructor calls it before anything
// has been checked.
std::wstring UidOf(const std::shared_ptr<ConfigSection>& config) {
    return config && config->User ? config->User->GetUid() : std::wstring();
}

std::wstring MediaFolderOf(const std::shared_ptr<ConfigSection>& config) {
    return config ? config->MediaFolder : std::wstring();
}

bool IsLockFailure(const core::db::sqlite3_error& error) {
    return CacheDB::FailureOf(error) == CacheDB::Failure::Busy;
}

// Creates the metadata folder (mode 0700) and the database file (mode 0600) when missing, and
// gives files of an earlier run these modes.
void MakePrivate(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    if (!folder.empty()) {
        if (folder.has_parent_path()) {
            // The folders above get the usual mode; only the metadata folder itself is narrowed to
            // its owner.
            std::filesystem::create_directories(folder.parent_path());
        }
        CreatePrivateFolder(folder, false);
        std::error_code ignored;  // a folder of another owner keeps its mode
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ignored);
    }
    // The file is created here, ahead of SQLite, so that it has the narrow mode from the start.
    // O_NOFOLLOW refuses a symbolic link in its place. A failed open is passed over, and opening
    // the database comes next in any case.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        RestrictFileMode(fd, file, 0600);
        ::close(fd);
    }
}

}  // namespace

CacheDB::Failure CacheDB::FailureOf(const core::db::sqlite3_error& error) {
    // The low byte is SQLite's primary code, with the detail above it: SQLITE_BUSY_SNAPSHOT is
    // 517, and 517 & 0xff is 5, SQLITE_BUSY.
    switch (error.code() & 0xff) {
        case SQLITE_FULL:
            return CacheDB::Failure::Full;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return CacheDB::Failure::Busy;
        default:
            return CacheDB::Failure::Other;
    }
}

// With a null begin nothing is started here, yet Commit and the destructor still end the
// transaction, so the caller must have begun one. When the begin statement throws, the object was
// never completed and no rollback is tried.
CacheTransaction::CacheTransaction(core::db::database& db, const char* begin) : Db(&db) {
    if (begin != nullptr) {
        db.execute(begin);
    }
}

// A savepoint works inside a transaction that is already open. The fixed name may be nested, since
// SQLite takes the most recent savepoint of that name.
CacheTransaction::CacheTransaction(core::db::database& db) : Db(&db), Nested(true) {
    db.execute("SAVEPOINT cache_operation");
}

// Leaving the scope without Commit, for example by an exception, undoes the work. Commit empties
// Db, which marks the transaction as finished.
CacheTransaction::~CacheTransaction() {
    if (Db != nullptr) {
        Rollback();
    }
}

void CacheTransaction::Commit() {
    core::db::database* db = Db;
    Db = nullptr;
    try {
        db->execute(Nested ? "RELEASE cache_operation" : "COMMIT");
    } catch (...) {
        // A failed COMMIT can leave the transaction open, so it is rolled back here. Db is set
        // again just for that call and emptied afterwards, or the destructor would roll back a
        // second time, perhaps hitting an outer transaction.
        Db = db;
        Rollback();
        Db = nullptr;
        throw;
    }
}

void CacheTransaction::Rollback() noexcept {
    // SQLite may have ended the transaction itself (full disk, I/O error, no memory).
    if (sqlite3_get_autocommit(Db->handle()) != 0) {
        return;
    }
    try {
        // ROLLBACK TO undoes the changes but keeps the savepoint open; the RELEASE after it is
        // what closes it.
        Db->execute(Nested ? "ROLLBACK TO cache_operation; RELEASE cache_operation" : "ROLLBACK");
    } catch (const std::exception& error) {
        LogWarning(FileOf(*Db), error);
    }
}

void CacheDB::ReleaseMemory() noexcept {
    try {
        std::lock_guard<std::mutex> guard(Lock);
        if (Ready && Database) {
            Database->execute("PRAGMA shrink_memory;");
        }
    } catch (const std::exception& error) {
        LogFailure(core::utf8_to_wide(error.what()));
    } catch (...) {
        LogFailure(L"The cache database could not release its memory.");
    }
}

CacheDB::CacheDB(const std::wstring& uid, const std::wstring& mediaFolder,
                 std::chrono::milliseconds wait, bool openNow)
    : Uid(uid), FileName(MakeSafeFileName(uid)), MediaFolder(mediaFolder), Wait(wait) {
    if (!openNow) {
        return;
    }
    // Only SQLite's own errors are held back here. The exception that Open throws when the folder
    // or file cannot be opened reaches whoever constructs the object.
    try {
        Prepare();
    } catch (const core::db::sqlite3_error& error) {
        // Held by another program past the wait: the next operation tries again.
        LogFailure(core::utf8_to_wide(error.what()));
        NoteHeld(IsLockFailure(error));
    }
}

void CacheDB::NoteHeld(bool held) noexcept {
    // The exchange returns the old state, so the time-out is set anew only when the state has
    // really changed.
    if (HeldElsewhere.exchange(held) != held) {
        SetUsualWait();
    }
}

void CacheDB::SetUsualWait() noexcept {
    // Once another program has held the file past a whole wait, each later operation tries only
    // briefly until one succeeds.
    constexpr std::chrono::milliseconds brief{200};
    if (Database) {
        // With a Wait of 5000 ms a held file is tried for 200 ms; with a Wait of 100 ms it stays
        // at 100, as the brief time never lengthens the wait.
        Database->set_busy_timeout(
            static_cast<int>((HeldElsewhere ? std::min(brief, Wait) : Wait).count()));
    }
}

// The journal files are asked about too, since a program may have one of them open. Several
// holders are joined as in "one, process 12; two, process 34"; the text is empty when none is
// found.
std::wstring CacheDB::DescribeHolders() const {
    const std::filesystem::path file = core::to_path(GetDatabasePath());
    std::filesystem::path journal = file;
    journal += "-journal";
    std::filesystem::path wal = file;
    wal += "-wal";
    std::wstring text;
    for (const auto& holder : core::find_file_holders({file, journal, wal})) {
        text += (text.empty() ? L"" : L"; ") + core::utf8_to_wide(holder.name) +
                core::format(L", process %d", holder.pid);
    }
    return text;
}

CacheDB::CacheDB(const std::shared_ptr<ConfigSection>& config, std::chrono::milliseconds wait,
                 bool openNow)
    : CacheDB(UidOf(config), MediaFolderOf(config), wait, openNow) {}

CacheDB::~CacheDB() {
    // Prepared statements belong to the connection and have to be gone before it closes.
    Statements.clear();
    Database.reset();
}

void CacheDB::LogFailure(const std::wstring& text) const noexcept {
    try {
        LogWarning(GetDatabasePath(), text);
    } catch (...) {
        // Nothing is left to report with.
    }
}

// For the media folder /m and the safe file name ann this gives /m/ann/metadata/ann.db. An empty
// name drops the account's folder, leaving /m/metadata/.db.
std::wstring CacheDB::GetDatabasePath() const {
    // The media folder in the "/" form, as the record cache builds the storage folder from it.
    std::filesystem::path path = core::to_path(ToGenericPath(MediaFolder));
    if (!FileName.empty()) {
        path /= core::to_path(FileName);
    }
    path /= "metadata";
    path /= core::to_path(FileName + L".db");
    return core::from_path(path);
}

void CacheDB::Prepare() {
    const std::filesystem::path path = core::to_path(GetDatabasePath());
    // Comes before the lock, because it creates the folder in which the lock file is placed.
    Open(path);
    // Checking and rebuilding are one step across programs: whoever comes second finds the file
    // the first one made.
    std::filesystem::path lockFile = path;
    lockFile += ".lock";
    const FileLock exclusive(lockFile, LOCK_EX);
    // When another program holds the database, this throws, and nothing below gets to empty the
    // file.
    Validate();
    if (NeedsRebuild) {
        // A damaged file may still hold photos that wait for their upload: they outlive the
        // rebuild, or the user is told which were lost.
        const auto waiting = SalvageUploadJobs();
        // The jobs must have been read by now, as this step wipes the file. CarryOver needs the
        // new tables, so it follows.
        CreateSchema();
        CarryOver(waiting);
        NoteRepair(waiting);
    }
    // CreateSchema clears NeedsRebuild on success alone, so after a failed rebuild the database is
    // not marked as ready.
    Ready = !NeedsRebuild;
}

std::vector<std::wstring> CacheDB::TakeLostUploads() {
    std::lock_guard<std::mutex> guard(Lock);
    // Handing the list over empties it, so a loss is reported to one caller and not again.
    return std::exchange(LostUploads, {});
}

// May be called again: the file modes are renewed, while an existing connection is kept. Failures
// of the file system and of SQLite leave as the same exception type, after a log line.
void CacheDB::Open(const std::filesystem::path& path) {
    try {
        MakePrivate(path);
    } catch (const std::filesystem::filesystem_error& error) {
        LogFailure(core::utf8_to_wide(error.what()));
        throw core::invalid_operation_exception(error.what());
    }
    if (Database) {
        return;
    }
    try {
        Database = std::make_shared<core::db::database>(path.string().c_str());
    } catch (const core::db::sqlite3_error& error) {
        LogFailure(core::utf8_to_wide(error.what()));
        throw core::invalid_operation_exception(error.what());
    }
    Database->set_busy_timeout(static_cast<int>(Wait.count()));
}

void CacheDB::Configure() {
    for (const char* pragma : CacheSchema::Pragmas) {
        Database->execute(pragma);
    }
}

// Empties the file through the open connection, without deleting it. The statements and ids go
// first, because they refer to the old tables and to row numbers that the new ones need not share.
void CacheDB::Drop() {
    Statements.clear();
    UserStatusIds.clear();
    MimeTypeIds.clear();
    StreamTypeIds.clear();
    AttributeNameIds.clear();
    GalleryStatusIds.clear();
    sqlite3* handle = Database->handle();
    // With this flag on, VACUUM resets the database to an empty one, even when its contents are
    // damaged. It has to be switched off on both ways out, or a later VACUUM would wipe the new
    // data as well.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_RESET_DATABASE, 1, nullptr);
    try {
        Database->execute("VACUUM");
    } catch (...) {
        sqlite3_db_config(handle, SQLITE_DBCONFIG_RESET_DATABASE, 0, nullptr);
        throw;
    }
    sqlite3_db_config(handle, SQLITE_DBCONFIG_RESET_DATABASE, 0, nullptr);
}

void CacheDB::Validate() {
    // Assumes the worst first: any error caught below, other than a lock failure, leaves the file
    // marked for a rebuild.
    NeedsRebuild = true;
    try {
        Configure();
        NeedsRebuild = !IsSound();
    } catch (const core::db::sqlite3_error& error) {
        if (IsLockFailure(error)) {
            throw;  // the file is kept as it is, whatever it holds
        }
        LogFailure(core::utf8_to_wide(error.what()));
    } catch (const std::exception& error) {
        LogFailure(core::utf8_to_wide(error.what()));
    }
}

bool CacheDB::IsSound() {
    core::db::statement check(CacheSchema::IntegrityCheck, *Database);
    core::db::query checked(check);
    if (!checked.has_row() || check.column_text(0) != "ok") {
        return false;
    }
    int found_version = 0;
    {
        core::db::statement version(CacheSchema::GetVersion, *Database);
        core::db::query versioned(version);
        if (!versioned.has_row()) {
            return false;
        }
        found_version = version.column_int(0);
    }
    // These limits also protect the table look-up that follows, whose index is the found version
    // minus the oldest one.
    if (found_version < CacheSchema::OldestUpgradableVersion ||
        found_version > CacheSchema::Version) {
        return false;
    }
    // The tables and indexes, exactly as they were created, and nothing else: a file of an
    // earlier version holds all but those added since.
    const std::size_t kept = CacheSchema::TablesOfVersion[static_cast<std::size_t>(
        found_version - CacheSchema::OldestUpgradableVersion)];
    std::vector<std::string> expected;
    for (std::size_t index = 0; index < kept; ++index) {
        const std::string sql = CacheSchema::Tables[index];
        expected.push_back(sql.substr(0, sql.size() - 1));  // SQLite keeps them without the ";"
    }
    std::vector<std::string> found;
    {
        core::db::statement objects(CacheSchema::ListObjects, *Database);
        for (core::db::query rows(objects); rows.has_row(); rows.next()) {
            found.push_back(objects.column_text(0));
        }
    }
    // The order in which SQLite lists its objects does not matter, so both lists are sorted.
    // Comparing them whole also finds a missing, extra or altered object.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    if (found != expected) {
        return false;
    }
    if (found_version != CacheSchema::Version) {
        // Reached only after the older set of tables has matched exactly, so the upgrade just has
        // to add those from kept onwards.
        Upgrade(kept);
    }
    return true;
}

void CacheDB::Upgrade(std::size_t kept) {
    // An index added to a file of many rows is made here once, over all of them.
    CacheTransaction transaction(*Database, "BEGIN EXCLUSIVE");
    for (std::size_t index = kept; index < CacheSchema::Tables.size(); ++index) {
        Database->execute(CacheSchema::Tables[index]);
    }
    // The version changes in the same transaction as the tables. An interrupted upgrade leaves the
    // old version with its old tables, which the next check accepts and upgrades again.
    Database->execute(CacheSchema::SetVersion);
    transaction.Commit();
}

// A lock failure is passed on; other failures are logged and leave NeedsRebuild set, which is how
// Prepare learns of them. The tables, seed rows, owner and version go in as one transaction, so a
// half-made schema is not kept.
void CacheDB::CreateSchema() {
    try {
        Drop();
        Configure();
        CacheTransaction transaction(*Database, "BEGIN EXCLUSIVE");
        for (const char* sql : CacheSchema::Tables) {
            Database->execute(sql);
        }
        for (const char* sql : CacheSchema::Seeds) {
            Database->execute(sql);
        }
        Execute(CacheSchema::InsertOwner, core::wide_to_utf8(Uid), 1);
        Database->execute(CacheSchema::SetVersion);
        transaction.Commit();
        NeedsRebuild = false;
    } catch (const core::db::sqlite3_error& error) {
        if (IsLockFailure(error)) {
            throw;
        }
        LogFailure(core::utf8_to_wide(error.what()));
    } catch (const std::exception& error) {
        LogFailure(core::utf8_to_wide(error.what()));
    }
}

// Prepares a statement on first use and hands out the same one from then on. The reference is good
// until Statements is cleared, as Drop does, so it must not be kept across a rebuild.
core::db::statement& CacheDB::Statement(const char* sql) {
    auto found = Statements.find(sql);
    if (found == Statements.end()) {
        found =
            Statements.emplace(sql, std::make_unique<core::db::statement>(sql, *Database)).first;
    }
    return *found->second;
}

// SQLite keeps one such number per connection, so it has to be read before another insert runs on
// this database.
int CacheDB::LastInsertId() const {
    return static_cast<int>(sqlite3_last_insert_rowid(Database->handle()));
}

template <class Key>
int CacheDB::CachedId(std::map<Key, int>& ids, const Key& key, const char* sql,
                      const std::string& name) {
    const auto found = ids.find(key);
    if (found != ids.end()) {
        return found->second;
    }
    const int id = QueryId(sql, name);
    // A name that was not found is not remembered, so a row added later is still found by the next
    // call.
    if (id != -1) {
        ids.emplace(key, id);
    }
    return id;
}

int CacheDB::GetUserStatusId(int status) {
    // Numbers outside 1 to 4 give -1 without a query, which also keeps the array index in range:
    // status 2 reads position 1, "nonauthorized".
    if (status < 1 || status > 4) {
        return -1;
    }
    return CachedId(UserStatusIds, status, CacheSql::UserStatusId,
                    FriendStatusNames[static_cast<std::size_t>(status - 1)]);
}

int CacheDB::GetGalleryStatusId(int status) {
    // Counts from 0, unlike the friend statuses: status 0 is "subscribed" and 3 is
    // "pending-unsubscribe".
    if (status < 0 || status > 3) {
        return -1;
    }
    return CachedId(GalleryStatusIds, status, CacheSql::GalleryStatusId,
                    GalleryStatusNames[static_cast<std::size_t>(status)]);
}

// Types other than "photo" are turned down before the database is asked, and -1 is the same answer
// a missing row gives.
int CacheDB::GetRecordMimeTypeId(const std::wstring& type) {
    if (type != L"photo") {
        return -1;
    }
    const std::string name = "photo";
    return CachedId(MimeTypeIds, name, CacheSql::MimeTypeId, name);
}

int CacheDB::GetRecordStreamTypeId(const std::wstring& type) {
    if (type != L"original" && type != L"thumb") {
        return -1;
    }
    const std::string name = core::wide_to_utf8(type);
    return CachedId(StreamTypeIds, name, CacheSql::StreamTypeId, name);
}

// Has no fixed list to check against, so an unknown name costs a query each time and gives -1.
int CacheDB::GetRecordAttributeNameId(const std::string& name) {
    return CachedId(AttributeNameIds, name, CacheSql::AttributeNameId, name);
}

}  // namespace Logic
