/*
 * Wraps SQLite so that connections, prepared statements and transactions end with the objects that
 * hold them. A statement is prepared, gets its values bound, and is then run by execute or stepped
 * row by row by a query. Failures in opening, preparing, binding and stepping throw sqlite3_error,
 * while destructors log theirs. Statements and transactions point to their database and queries to
 * their statement, so the object pointed to has to live longer.
 */
#include "core/db/database.h"

#include <sqlite3.h>

#include <cstring>

#include "core/log/logger.h"
#include "core/text.h"

namespace core::db {

namespace {

void log_failure(const char* where, const std::exception& error) noexcept {
    try {
        core::log::write(1, utf8_to_wide(std::string(where) + ": '" + error.what() + "'"));
    } catch (...) {
    }
}

}  // namespace

database::database(const char* path) {
    if (path != nullptr) {
        open(path);
    }
}

database::~database() {
    close();
}

void database::close() noexcept {
    if (connection_ != nullptr) {
        // Statements that are still prepared do not block sqlite3_close_v2; SQLite frees the
        // connection once the last of them is finalized.
        sqlite3_close_v2(connection_);
        connection_ = nullptr;
    }
}

void database::open(const char* path) {
    close();
    const int result =
        sqlite3_open_v2(path, &connection_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, so it has to be closed
        // before the throw.
        close();
        throw sqlite3_error("Cannot connect to the database.", result);
    }
    sqlite3_busy_timeout(connection_, busy_timeout_ms);
    // Results stay primary codes: a broken unique rule gives 19, not 2067, as the comparison with
    // SQLITE_CONSTRAINT in the statement's destructor needs.
    sqlite3_extended_result_codes(connection_, 0);
}

// Applies to the connection that is open now; another open() goes back to busy_timeout_ms.
void database::set_busy_timeout(int milliseconds) {
    sqlite3_busy_timeout(connection_, milliseconds);
}

std::string database::error_message() const {
    return connection_ == nullptr ? std::string("Cannot connect to the database.")
                                  : std::string(sqlite3_errmsg(connection_));
}

void database::execute(const char* sql) {
    const int result = sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        throw sqlite3_error(error_message(), result);
    }
}

statement::statement(const char* sql, database& db) : database_(&db) {
    if (sql != nullptr) {
        prepare(sql);
    }
}

statement::~statement() {
    if (statement_ != nullptr) {
        const int result = sqlite3_finalize(statement_);
        statement_ = nullptr;
        if (result != SQLITE_OK && result != SQLITE_CONSTRAINT) {
            log_failure("statement::~statement", sqlite3_error(database_->error_message(), result));
        }
    }
}

void statement::check(int result) const {
    if (result != SQLITE_OK) {
        throw sqlite3_error(database_->error_message(), result);
    }
}

void statement::prepare(const char* sql) {
    if (statement_ != nullptr) {
        const int result = sqlite3_finalize(statement_);
        // Cleared before the check, so that a throw does not leave the destructor a statement that
        // is already finalized.
        statement_ = nullptr;
        check(result);
    }
    tail_.clear();
    const char* tail = nullptr;
    const int result = sqlite3_prepare_v2(database_->handle(), sql,
                                          static_cast<int>(std::strlen(sql)), &statement_, &tail);
    check(result);
    if (tail != nullptr) {
        // Only the first statement is prepared: for "A; B" that is A, and tail_ keeps " B".
        tail_ = tail;
    }
}

void statement::bind_int(int index, int value) {
    check(sqlite3_bind_int(statement_, index, value));
}

void statement::bind_int64(int index, long long value) {
    check(sqlite3_bind_int64(statement_, index, value));
}

void statement::bind_text(int index, const char* text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away after the
    // call.
    check(sqlite3_bind_text(statement_, index, text, -1, SQLITE_TRANSIENT));
}

void statement::bind_text(int index, const std::string& text) {
    check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
}

// For statements that return no rows, as a row counts as a failure here. After success the
// statement is not reset, so call reset() before binding new values.
void statement::execute() {
    const int result = sqlite3_step(statement_);
    if (result != SQLITE_DONE) {
        const std::string message = database_->error_message();
        sqlite3_reset(statement_);
        throw sqlite3_error(message, result);
    }
}

void statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

int statement::column_int(int column) const {
    return sqlite3_column_int(statement_, column);
}

long long statement::column_int64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string statement::column_text(int column) const {
    return std::string(column_view(column));
}

// The view points into SQLite's memory and ends with the next step or reset. NULL and empty text
// both give an empty view.
std::string_view statement::column_view(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return text == nullptr ? std::string_view()
                           : std::string_view(reinterpret_cast<const char*>(text),
                                              static_cast<std::size_t>(size));
}

bool statement::column_is_null(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// Steps at once, so the first row is ready to read. step() uses statement_, which therefore has to
// be initialised before result_.
query::query(statement& stmt) : statement_(&stmt), result_(step()) {}

int query::next() {
    result_ = step();
    return result_;
}

bool query::has_row() const {
    return result_ == SQLITE_ROW;
}

int query::step() {
    const int result = sqlite3_step(statement_->handle());
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        throw sqlite3_error(statement_->owner().error_message(), result);
    }
    return result;
}

transaction::transaction(database& db, bool exclusive) : database_(&db) {
    db.execute(exclusive ? "BEGIN EXCLUSIVE" : "BEGIN");
}

void transaction::finish() {
    database* db = database_;
    if (db == nullptr) {
        return;
    }
    // Cleared first, so that a second call, such as the destructor's after an explicit finish,
    // does nothing.
    database_ = nullptr;
    if (!committed_) {
        db->execute("ROLLBACK");
        return;
    }
    try {
        db->execute("COMMIT");
    } catch (const sqlite3_error&) {
        // Autocommit is off while the transaction is still open, as after a COMMIT that found the
        // database busy. If SQLite has already rolled back, another ROLLBACK would fail.
        if (sqlite3_get_autocommit(db->handle()) == 0) {
            try {
                db->execute("ROLLBACK");
            } catch (const std::exception& error) {
                log_failure("transaction::finish", error);
            }
        }
        throw;
    }
}

// Rolls back unless the transaction was marked committed. A caller that must learn of a failed
// commit calls finish() itself, because here the error is only logged.
transaction::~transaction() {
    try {
        finish();
    } catch (const std::exception& error) {
        log_failure("transaction::~transaction", error);
    }
}

}  // namespace core::db
