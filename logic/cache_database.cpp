/*
 * Opens the SQLite metadata file of one account, checks it, rebuilds it when it is damaged or has
 * another schema version, and turns status and type names into row ids. The constructor runs Open
 * and then Validate, which calls CreateSchema when the check fails; that deletes the file, opens a
 * new one and fills it in one transaction. Prepared statements and ids already looked up are kept
 * for reuse.
 */
#include "logic/cache_database.h"

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "logic/cache_database_impl.h"
#include "logic/cache_database_schema.h"
#include "logic/cache_database_sql.h"
#include "logic/config_file.h"
#include "logic/model/path_rules.h"

namespace Logic {

namespace {

// The order is the mapping: friend statuses count from 1, so GetUserStatusId takes index status -
// 1, and status 3 is "invited".
const std::array<const char*, 4> FriendStatusNames = {"authorized", "nonauthorized", "invited",
                                                      "notinlist"};
// Gallery statuses count from 0 and are the index themselves: status 2 is "pending-subscribe".
const std::array<const char*, 4> GalleryStatusNames = {"subscribed", "unsubscribed",
                                                       "pending-subscribe", "pending-unsubscribe"};

void LogWarning(const std::exception& error) noexcept {
    core::log::write(2, core::utf8_to_wide(error.what()));
}

// Another connection holds the file: waiting ran out, but the file itself is sound.
std::wstring UidOf(const std::shared_ptr<ConfigSection>& config) {
    return config && config->User ? config->User->GetUid() : std::wstring();
}

std::wstring MediaFolderOf(const std::shared_ptr<ConfigSection>& config) {
    return config ? config->MediaFolder : std::wstring();
}

// The low byte of an extended SQLite code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xff gives 5, SQLITE_BUSY.
bool IsLockFailure(const core::db::sqlite3_error& error) {
    const int code = error.code() & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

}  // namespace

// If the begin statement throws, the object was never constructed and its destructor does not run,
// so no rollback is tried for a transaction that did not start.
CacheTransaction::CacheTransaction(core::db::database& db, const char* begin) : Db(&db) {
    db.execute(begin);
}

CacheTransaction::~CacheTransaction() {
    if (Db != nullptr) {
        Rollback();
    }
}

// Call it once at most: Db is null afterwards, whether it succeeded or threw, which tells the
// destructor that nothing is left to roll back. Db is put back for a moment after a failure only
// because Rollback works through it.
void CacheTransaction::Commit() {
    core::db::database* db = Db;
    Db = nullptr;
    try {
        db->execute("COMMIT");
    } catch (...) {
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
        Db->execute("ROLLBACK");
    } catch (const std::exception& error) {
        LogWarning(error);
    }
}

CacheDB::CacheDB(const std::wstring& uid, const std::wstring& mediaFolder)
    : Uid(uid), FileName(MakeSafeFileName(uid)), MediaFolder(mediaFolder) {
    try {
        Open();
    } catch (const core::db::sqlite3_error& error) {
        // The file opened but its settings could not be applied: a damaged file is rebuilt.
        if (!Database || IsLockFailure(error)) {
            // Without a Database the file could not be opened at all, and a locked file must not
            // be deleted under its other user; both go to the caller.
            throw;
        }
        LogWarning(error);
        CreateSchema();
        return;
    }
    Validate();
}

CacheDB::CacheDB(const std::shared_ptr<ConfigSection>& config)
    : CacheDB(UidOf(config), MediaFolderOf(config)) {}

// Prepared statements belong to the connection, so they are finalized before it is released; Open
// and Drop keep the same order.
CacheDB::~CacheDB() {
    Statements.clear();
    Database.reset();
}

// With the media folder /m and the file name ann the path is /m/ann/metadata/ann.db; with an empty
// file name it is /m/metadata/.db.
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

// SQLite creates a missing file but not its folders, so these are made first. A folder that cannot
// be made throws a filesystem_error, which the constructor does not catch.
void CacheDB::Open() {
    const std::filesystem::path path = core::to_path(GetDatabasePath());
    try {
        const std::filesystem::path folder = path.parent_path();
        if (!folder.empty() && !std::filesystem::exists(folder)) {
            std::filesystem::create_directories(folder);
        }
    } catch (const std::filesystem::filesystem_error& error) {
        LogWarning(error);
        throw;
    }
    Statements.clear();
    Database = std::make_shared<core::db::database>(path.string().c_str());
    for (const char* pragma : CacheSchema::Pragmas) {
        Database->execute(pragma);
    }
}

// The journal goes with the database: SQLite could take one left behind for the new file's own and
// roll it back into it. A file that does not exist is no error here.
void CacheDB::Drop() {
    Statements.clear();
    Database.reset();
    const std::filesystem::path path = core::to_path(GetDatabasePath());
    std::filesystem::path journal = path;
    journal += "-journal";
    for (const auto& file : {path, journal}) {
        std::error_code error;
        std::filesystem::remove(file, error);
        if (error) {
            core::log::write(2, core::utf8_to_wide(error.message()));
        }
    }
}

void CacheDB::Validate() {
    // Assumed until both the integrity check and the version pass, so an exception on the way
    // leads to a rebuild too. After a lock failure it stays true although the file is kept.
    NeedsRebuild = true;
    try {
        // The statements live inside the try block, so they are finalized before CreateSchema
        // closes the connection and deletes the file.
        core::db::statement check(CacheSchema::IntegrityCheck, *Database);
        core::db::query checked(check);
        if (checked.has_row() && check.column_text(0) == "ok") {
            core::db::statement version(CacheSchema::GetVersion, *Database);
            core::db::query versioned(version);
            if (versioned.has_row() && version.column_int(0) == CacheSchema::Version) {
                NeedsRebuild = false;
            }
        }
    } catch (const core::db::sqlite3_error& error) {
        LogWarning(error);
        if (IsLockFailure(error)) {
            // Held by the other program for longer than the busy time-out: keep the file.
            return;
        }
    } catch (const std::exception& error) {
        LogWarning(error);
    }
    if (NeedsRebuild) {
        CreateSchema();
    }
}

// Discards everything the file held. A failure is logged and not thrown, so the constructor can
// finish without a usable schema.
void CacheDB::CreateSchema() {
    try {
        Drop();
        Open();
        // Tables, seeds, owner and version are committed together, so a build cut short leaves no
        // partial schema that Validate would accept.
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
    } catch (const std::exception& error) {
        LogWarning(error);
    }
}

// Prepares each text at its first use. The reference stays valid while other statements are added,
// but not after Open or Drop has cleared the map.
core::db::statement& CacheDB::Statement(const char* sql) {
    auto found = Statements.find(sql);
    if (found == Statements.end()) {
        found =
            Statements.emplace(sql, std::make_unique<core::db::statement>(sql, *Database)).first;
    }
    return *found->second;
}

int CacheDB::LastInsertId() const {
    return static_cast<int>(sqlite3_last_insert_rowid(Database->handle()));
}

// A name that is not found gives -1 and is not remembered, so a row added later is found by the
// next call.
template <class Key>
int CacheDB::CachedId(std::map<Key, int>& ids, const Key& key, const char* sql,
                      const std::string& name) {
    const auto found = ids.find(key);
    if (found != ids.end()) {
        return found->second;
    }
    const int id = QueryId(sql, name);
    if (id != -1) {
        ids.emplace(key, id);
    }
    return id;
}

int CacheDB::GetUserStatusId(int status) {
    if (status < 1 || status > 4) {
        return -1;
    }
    return CachedId(UserStatusIds, status, CacheSql::UserStatusId,
                    FriendStatusNames[static_cast<std::size_t>(status - 1)]);
}

int CacheDB::GetGalleryStatusId(int status) {
    if (status < 0 || status > 3) {
        return -1;
    }
    return CachedId(GalleryStatusIds, status, CacheSql::GalleryStatusId,
                    GalleryStatusNames[static_cast<std::size_t>(status)]);
}

// A type other than this one gives -1 without a query.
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

int CacheDB::GetRecordAttributeNameId(const std::string& name) {
    return CachedId(AttributeNameIds, name, CacheSql::AttributeNameId, name);
}

}  // namespace Logic
