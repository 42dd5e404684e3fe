/*
 * Writes contacts into an SQLite file and counts the rows that really changed. Each of the two
 * entry points opens its own connection, and an SQLite error on opening, preparing, executing or
 * stepping becomes an exception. The table has to be created first, since storing prepares its
 * statements against an existing `users`. When comparing, the stored rows are loaded into a map
 * before the transaction begins, and that map decides which contacts reach the upsert.
 */
#include "contacts_store.h"

#include <sqlite3.h>

#include <stdexcept>
#include <unordered_map>

namespace bench {
namespace {

// The client's cache database sets these after every open.
constexpr const char* Settings = "PRAGMA journal_mode = TRUNCATE; PRAGMA synchronous = NORMAL;";

// The UNIQUE on user_uid is what ON CONFLICT(user_uid) in the upsert relies on; without it that
// statement fails to prepare. There is no IF NOT EXISTS, so a second creation in the same file
// throws.
constexpr const char* CreateUsers =
    "CREATE TABLE users (user_id INTEGER PRIMARY KEY AUTOINCREMENT, user_uid VARCHAR(128) UNIQUE, "
    "user_status_id INTEGER, user_enabled INTEGER DEFAULT 1, "
    "user_last_refresh TIMESTAMP DEFAULT CURRENT_TIMESTAMP);";

// IS NOT also compares NULLs, which <> would not. Where both values match, the WHERE stops the
// update and the row counts as no change: stored (3, 1) saved as (3, 1) adds 0, saved as (4, 1)
// adds 1.
constexpr const char* SaveUser =
    "INSERT INTO users (user_uid, user_status_id, user_enabled) VALUES (?, ?, ?) "
    "ON CONFLICT(user_uid) DO UPDATE SET user_status_id=excluded.user_status_id, "
    "user_enabled=excluded.user_enabled WHERE users.user_status_id IS NOT "
    "excluded.user_status_id OR users.user_enabled IS NOT excluded.user_enabled;";

constexpr const char* SelectUsers = "SELECT user_uid, user_status_id FROM users;";

// One open connection to the file, closed at the end of its scope.
class Database {
public:
    explicit Database(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &Handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            Fail("open " + path);
        }
        Execute(Settings);
    }
    ~Database() { sqlite3_close(Handle); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Execute(const char* sql) {
        if (sqlite3_exec(Handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            Fail(sql);
        }
    }

    // A prepared statement, finalized at the end of its scope.
    class Statement {
    public:
        Statement(Database& database, const char* sql) : Owner(database) {
            if (sqlite3_prepare_v2(Owner.Handle, sql, -1, &Handle, nullptr) != SQLITE_OK) {
                Owner.Fail(sql);
            }
        }
        ~Statement() { sqlite3_finalize(Handle); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        // Steps once; true while a row is there.
        bool Step() {
            const int code = sqlite3_step(Handle);
            if (code != SQLITE_ROW && code != SQLITE_DONE) {
                Owner.Fail(sqlite3_sql(Handle));
            }
            return code == SQLITE_ROW;
        }

        // A statement must go before its connection: sqlite3_close refuses to close while one is
        // still unfinalized.
        Database& Owner;
        sqlite3_stmt* Handle = nullptr;
    };

    [[noreturn]] void Fail(const std::string& what) {
        throw std::runtime_error(what + ": " + sqlite3_errmsg(Handle));
    }

    sqlite3* Handle = nullptr;
};

// The status of every stored row, by uid.
std::unordered_map<std::string, int> ReadStatuses(Database& database) {
    std::unordered_map<std::string, int> stored;
    Database::Statement select(database, SelectUsers);
    while (select.Step()) {
        // SQLite owns this text only until the next step, so it is copied into the key below.
        const auto* uid = reinterpret_cast<const char*>(sqlite3_column_text(select.Handle, 0));
        stored.emplace(
            std::string(uid, static_cast<std::size_t>(sqlite3_column_bytes(select.Handle, 0))),
            sqlite3_column_int(select.Handle, 1));
    }
    return stored;
}

}  // namespace

void CreateContactsStore(const std::string& path) {
    Database database(path);
    database.Execute(CreateUsers);
}

std::size_t StoreContacts(const std::string& path, const std::vector<Contact>& contacts,
                          bool compare) {
    Database database(path);
    std::unordered_map<std::string, int> stored;
    if (compare) {
        stored = ReadStatuses(database);
    }
    std::size_t changed = 0;
    // If a row throws, COMMIT is never reached and closing the connection rolls back the whole
    // batch.
    database.Execute("BEGIN;");
    {
        Database::Statement save(database, SaveUser);
        for (const Contact& contact : contacts) {
            if (compare) {
                const auto found = stored.find(contact.uid);
                if (found != stored.end() && found->second == contact.status) {
                    continue;
                }
            }
            // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds because the
            // contact outlives the step below.
            sqlite3_bind_text(save.Handle, 1, contact.uid.data(),
                              static_cast<int>(contact.uid.size()), SQLITE_STATIC);
            sqlite3_bind_int(save.Handle, 2, contact.status);
            sqlite3_bind_int(save.Handle, 3, 1);
            save.Step();
            changed += static_cast<std::size_t>(sqlite3_changes(database.Handle));
            // Without the reset, the next contact's binds would be refused as misuse.
            sqlite3_reset(save.Handle);
        }
    }
    database.Execute("COMMIT;");
    return changed;
}

}  // namespace bench
