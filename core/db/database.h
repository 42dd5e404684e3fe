#pragma once
// A thin layer over SQLite: a connection, prepared statements with integer and text parameters, a
// row cursor and a transaction guard. Every failing SQLite call throws core::db::sqlite3_error with
// SQLite's message and result code; destructors never throw (a failure there is logged). A
// connection and its statements are used by one thread at a time; a database locked by another
// process is waited for (busy time-out) before a call fails.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace core::db {

// The base of the database layer's failures.
class database_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed SQLite call: SQLite's message and result code.
class sqlite3_error : public database_error {
public:
    sqlite3_error(const std::string& message, int code) : database_error(message), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Owns one SQLite connection; one thread at a time.
class database {
public:
    static constexpr int busy_timeout_ms = 10000;

    explicit database(const char* path = nullptr);
    ~database();
    database(const database&) = delete;
    database& operator=(const database&) = delete;

    void open(const char* path);
    void close() noexcept;
    // How long a call waits for another connection's lock before it fails (busy_timeout_ms after
    // open).
    void set_busy_timeout(int milliseconds);
    void execute(const char* sql);
    sqlite3* handle() const { return connection_; }
    std::string error_message() const;

private:
    sqlite3* connection_ = nullptr;
};

// Owns one prepared statement of a connection; binds parameters, reads columns.
class statement {
public:
    statement(const char* sql, database& db);
    ~statement();
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;

    void prepare(const char* sql);
    void bind_int(int index, int value);
    void bind_int64(int index, long long value);
    // The text is copied, so the caller's string may change or go before the statement runs.
    void bind_text(int index, const char* text);
    void bind_text(int index, const std::string& text);
    void execute();
    void reset();

    sqlite3_stmt* handle() const { return statement_; }
    const std::string& tail() const { return tail_; }
    database& owner() const { return *database_; }

    // Column readers of the current row.
    int column_int(int column) const;
    long long column_int64(int column) const;
    std::string column_text(int column) const;
    // The column's text in place: valid until the statement steps again or is reset.
    std::string_view column_view(int column) const;
    bool column_is_null(int column) const;

private:
    void check(int result) const;

    database* database_;
    sqlite3_stmt* statement_ = nullptr;
    std::string tail_;
};

// Steps a statement's rows; borrows the statement.
class query {
public:
    explicit query(statement& stmt);
    int next();
    int result() const { return result_; }
    bool has_row() const;

private:
    int step();

    statement* statement_;
    int result_;
};

// Begins a transaction; at its end commits when marked committed, else rolls back.
class transaction {
public:
    explicit transaction(database& db, bool exclusive = false);
    ~transaction();
    transaction(const transaction&) = delete;
    transaction& operator=(const transaction&) = delete;

    void commit() { committed_ = true; }
    // Ends the transaction now and reports a failed COMMIT (after rolling back) to the caller.
    void finish();

private:
    database* database_;
    bool committed_ = false;
};

}  // namespace core::db
