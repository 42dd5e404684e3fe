#pragma once
// Private helpers of Logic::CacheDB shared by its source files: the transaction guard, the
// operation frame and the statement helpers. Not for use outside the cache database.
#include <memory>
#include <string>
#include <utility>

#include "core/db/database.h"
#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/store/cache_database.h"

namespace Logic {

// A transaction on the cache connection. Writers take the write lock at BEGIN (IMMEDIATE), so
// another program's lock is waited for by the busy time-out instead of failing at the first
// write. A failed COMMIT and an unfinished guard both roll back when SQLite has not done so.
// As a savepoint inside an open transaction, its end only releases it, and a failure rolls back
// this savepoint alone.
class CacheTransaction {
public:
    // begin opens the transaction; nullptr takes over the one open on the connection.
    CacheTransaction(core::db::database& db, const char* begin);
    // A savepoint inside the open transaction.
    explicit CacheTransaction(core::db::database& db);
    ~CacheTransaction();
    CacheTransaction(const CacheTransaction&) = delete;
    CacheTransaction& operator=(const CacheTransaction&) = delete;
    void Commit();

private:
    void Rollback() noexcept;
    core::db::database* Db;
    bool Nested = false;
};

// Resets a kept statement when its use ends, also on a failure.
class CacheDB::Use {
public:
    explicit Use(core::db::statement& s) : Stmt(s) {}
    ~Use() { Stmt.reset(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    core::db::statement& Stmt;
};

namespace CacheBind {
inline void Bind(core::db::statement& s, int index, int value) {
    s.bind_int(index, value);
}
inline void Bind(core::db::statement& s, int index, const std::string& value) {
    s.bind_text(index, value);
}
template <class... Args>
void BindAll(core::db::statement& s, const Args&... args) {
    int index = 1;
    (Bind(s, index++, args), ...);
}
}  // namespace CacheBind

// Sets the connection's wait for one operation, and the usual one again when it ends.
class CacheDB::OwnWait {
public:
    OwnWait(CacheDB& db, std::optional<std::chrono::milliseconds> wait) : Db(db), Given(wait) {
        if (Given && Db.Database) {
            Db.Database->set_busy_timeout(static_cast<int>(Given->count()));
        }
    }
    ~OwnWait() {
        if (Given) {
            Db.SetUsualWait();
        }
    }
    OwnWait(const OwnWait&) = delete;
    OwnWait& operator=(const OwnWait&) = delete;
    // Whether a lock failure means the file was held past a whole wait.
    bool Whole() const { return !Given || *Given >= Db.Wait; }

private:
    CacheDB& Db;
    std::optional<std::chrono::milliseconds> Given;
};

template <class Work>
CacheDB::Failure CacheDB::RunChecked(Access access, Work&& work,
                                     std::optional<std::chrono::milliseconds> wait) {
    std::lock_guard<std::mutex> guard(Lock);
    const OwnWait own(*this, wait);
    try {
        if (!Ready) {
            // Not checked yet (held by another program past the wait) or not rebuilt: try again.
            Prepare();
            if (!Ready) {
                throw core::invalid_operation_exception("The cache database cannot be rebuilt.");
            }
        }
        const char* begin = access == Access::Read ? "BEGIN" : "BEGIN IMMEDIATE";
        try {
            CacheTransaction transaction(*Database, begin);
            std::forward<Work>(work)();
            transaction.Commit();
        } catch (...) {
            // Ids found inside the rolled-back transaction may name rows that no longer exist.
            AttributeNameIds.clear();
            throw;
        }
        NoteHeld(false);
        return Failure::None;
    } catch (const core::db::sqlite3_error& error) {
        LogFailure(core::utf8_to_wide(error.what()));
        if (FailureOf(error) != Failure::Busy || own.Whole()) {
            NoteHeld(FailureOf(error) == Failure::Busy);
        }
        return FailureOf(error);
    } catch (const std::exception& error) {
        LogFailure(core::utf8_to_wide(error.what()));
    } catch (...) {
        LogFailure(L"Unknown failure.");
    }
    return Failure::Other;
}

template <class Work>
bool CacheDB::Run(Access access, Work&& work) {
    return RunChecked(access, std::forward<Work>(work)) == Failure::None;
}

template <class... Args>
int CacheDB::QueryId(const char* sql, const Args&... args) {
    Use use(Statement(sql));
    CacheBind::BindAll(use.Stmt, args...);
    core::db::query rows(use.Stmt);
    return rows.has_row() ? use.Stmt.column_int(0) : -1;
}

template <class... Args>
void CacheDB::Execute(const char* sql, const Args&... args) {
    Use use(Statement(sql));
    CacheBind::BindAll(use.Stmt, args...);
    use.Stmt.execute();
}

template <class... Args>
int CacheDB::Insert(const char* sql, const Args&... args) {
    Execute(sql, args...);
    return LastInsertId();
}

}  // namespace Logic
