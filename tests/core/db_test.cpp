/*
 * Runs the core::db wrappers against real SQLite files and checks results, error codes and what is
 * left in the table afterwards. Statements are prepared on a connection, bound, then either
 * executed or read through a query, while a transaction groups the writes made on the same
 * connection. Except for the test of a failing open, the tests share a fixture that hands each of
 * them a fresh table t, and its row count shows whether a write was kept.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/db/database.h"

namespace {

class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        path_ = std::filesystem::temp_directory_path() /
                ("lv-db-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        // A file left behind under the same name would make the CREATE TABLE below fail.
        std::filesystem::remove(path_);
        db_.open(path_.c_str());
        db_.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
    }
    void TearDown() override {
        // The connection is closed first, so the file is no longer in use when it is removed.
        db_.close();
        std::filesystem::remove(path_);
    }
    int count() {
        core::db::statement s("SELECT COUNT(*) FROM t", db_);
        // Constructing the query already steps to the first row, so the column can be read from
        // the statement at once.
        core::db::query q(s);
        return s.column_int(0);
    }
    std::filesystem::path path_;
    core::db::database db_;
};

TEST(Database, OpeningInAMissingFolderFails) {
    try {
        // SQLite creates a missing file but not a missing folder, so the open itself has to fail.
        core::db::database db("/nonexistent-folder/x/cache.db");
        FAIL();
    } catch (const core::db::sqlite3_error& error) {
        EXPECT_STREQ(error.what(), "Cannot connect to the database.");
        EXPECT_EQ(error.code(), SQLITE_CANTOPEN);
    }
}

TEST_F(DatabaseFixture, StatementsAndQueries) {
    {
        core::db::statement insert("INSERT INTO t (name) VALUES (?)", db_);
        std::string name = "first";
        // Parameters are counted from 1, the columns read below from 0.
        insert.bind_text(1, name.c_str());
        name = "overwritten after binding";  // the bound text was copied
        insert.execute();
    }
    core::db::statement select("SELECT name FROM t WHERE name = ?", db_);
    select.bind_text(1, std::string("first"));
    core::db::query rows(select);
    ASSERT_EQ(rows.result(), SQLITE_ROW);
    EXPECT_EQ(select.column_text(0), "first");
    EXPECT_EQ(rows.next(), SQLITE_DONE);

    core::db::statement none("SELECT name FROM t WHERE id = 42", db_);
    EXPECT_EQ(core::db::query(none).result(), SQLITE_DONE);

    // execute() is for statements that give no rows; a row coming back is reported as an error.
    core::db::statement returns_row("SELECT 1", db_);
    EXPECT_THROW(returns_row.execute(), core::db::sqlite3_error);
}

TEST_F(DatabaseFixture, ConstraintViolationCarriesSqliteMessage) {
    core::db::statement insert("INSERT INTO t (name) VALUES (?)", db_);
    insert.bind_text(1, "dup");
    insert.execute();
    // SQLite refuses new bindings on a statement that was stepped and not reset since.
    insert.reset();
    insert.bind_text(1, "dup");
    try {
        insert.execute();
        FAIL();
    } catch (const core::db::sqlite3_error& error) {
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
        EXPECT_NE(std::string(error.what()).find("UNIQUE"), std::string::npos) << error.what();
    }
    // The text is compiled in the constructor, so a syntax error shows before anything is
    // executed.
    EXPECT_THROW(core::db::statement("SELEKT", db_), core::db::sqlite3_error);
}

TEST_F(DatabaseFixture, TransactionsCommitOnlyWhenMarked) {
    {
        core::db::transaction tx(db_);
        db_.execute("INSERT INTO t (name) VALUES ('rolled back')");
    }
    EXPECT_EQ(count(), 0);
    {
        core::db::transaction tx(db_);
        db_.execute("INSERT INTO t (name) VALUES ('kept')");
        tx.commit();
    }
    EXPECT_EQ(count(), 1);
    try {
        core::db::transaction tx(db_);
        db_.execute("INSERT INTO t (name) VALUES ('lost')");
        // The throw skips commit(), so unwinding the transaction also takes back 'lost' and the
        // count stays 1.
        db_.execute("INSERT INTO t (name) VALUES ('kept')");  // violates UNIQUE
        tx.commit();
    } catch (const core::db::sqlite3_error&) {
    }
    EXPECT_EQ(count(), 1);
}

TEST_F(DatabaseFixture, LockedByAnotherConnectionIsWaitedFor) {
    core::db::database other(path_.c_str());
    // The insert below meets this lock and must keep trying for about 300 ms instead of failing as
    // busy.
    other.execute("BEGIN EXCLUSIVE");
    std::thread releaser([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.execute("COMMIT");
    });
    EXPECT_NO_THROW(db_.execute("INSERT INTO t (name) VALUES ('after the lock')"));
    // The thread uses the other connection by reference and must end before that goes out of
    // scope.
    releaser.join();
    EXPECT_EQ(count(), 1);
}

TEST_F(DatabaseFixture, FailedCommitIsRolledBackAndReported) {
    // A deferred reference is checked at COMMIT, not at the insert, so the row with the missing
    // parent 99 goes in and only the commit fails.
    db_.execute(
        "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES t(id) "
        "DEFERRABLE INITIALLY DEFERRED)");
    db_.execute("PRAGMA foreign_keys = ON");
    core::db::transaction tx(db_);
    db_.execute("INSERT INTO child (parent) VALUES (99)");
    tx.commit();
    // commit() only marks the transaction; finish() runs the COMMIT. SQLite keeps a transaction
    // open when a deferred reference fails there, so finish() has to roll back as well as throw.
    EXPECT_THROW(tx.finish(), core::db::sqlite3_error);
    EXPECT_NE(sqlite3_get_autocommit(db_.handle()), 0);  // no transaction left open
    core::db::statement s("SELECT COUNT(*) FROM child", db_);
    core::db::query q(s);
    EXPECT_EQ(s.column_int(0), 0);
}

}  // namespace
