// The friend rows of the cache database: saving a list writes only the rows it changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/logic/records_database_fixture.h"

namespace {

using lumivale_test::CacheDatabase;
using lumivale_test::Rows;

Logic::Friend Named(const wchar_t* name, int status, bool shown) {
    Logic::Friend value(name, status);
    value.IsShown = shown;
    return value;
}

// Each save in turn over the rows the earlier ones left: which rows it wrote (inserted or
// updated, by name) and what the table holds after it.
TEST_F(CacheDatabase, SavingFriendsWritesOnlyTheRowsThatChange) {
    auto db = Open();
    ASSERT_TRUE(db->SaveUsers({Named(L"ann@x", 1, true), Named(L"ben@x", 3, false)}));
    Execute(
        "CREATE TABLE row_writes (uid TEXT);"
        "CREATE TRIGGER row_inserted AFTER INSERT ON users "
        "BEGIN INSERT INTO row_writes VALUES (new.user_uid); END;"
        "CREATE TRIGGER row_updated AFTER UPDATE ON users "
        "BEGIN INSERT INTO row_writes VALUES (new.user_uid); END;");
    const std::string table =
        "SELECT u.user_uid, s.user_status_name, u.user_enabled FROM users u, user_statuses s "
        "WHERE s.user_status_id = u.user_status_id AND u.user_id > 1 ORDER BY u.user_uid";
    struct Case {
        const char* what;
        std::vector<Logic::Friend> saved;
        Rows written;
        Rows after;
    };
    const Case cases[] = {
        {"the same list again",
         {Named(L"ann@x", 1, true), Named(L"ben@x", 3, false)},
         {},
         {{"ann@x", "authorized", "1"}, {"ben@x", "invited", "0"}}},
        {"a status changed",
         {Named(L"ann@x", 1, true), Named(L"ben@x", 1, false)},
         {{"ben@x"}},
         {{"ann@x", "authorized", "1"}, {"ben@x", "authorized", "0"}}},
        {"a choice changed",
         {Named(L"ann@x", 1, false), Named(L"ben@x", 1, false)},
         {{"ann@x"}},
         {{"ann@x", "authorized", "0"}, {"ben@x", "authorized", "0"}}},
        {"a new friend beside unchanged ones",
         {Named(L"ann@x", 1, false), Named(L"cy@x", 4, true), Named(L"ben@x", 1, false)},
         {{"cy@x"}},
         {{"ann@x", "authorized", "0"}, {"ben@x", "authorized", "0"}, {"cy@x", "notinlist", "1"}}},
        {"one friend saved alone, unchanged", {Named(L"cy@x", 4, true)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Execute("DELETE FROM row_writes;");
        const Rows before = Query(table);
        ASSERT_TRUE(db->SaveUsers(c.saved));
        EXPECT_EQ(Query("SELECT uid FROM row_writes ORDER BY rowid"), c.written);
        EXPECT_EQ(Query(table), c.after.empty() ? before : c.after);
    }

    // A row another program left without a status or choice is written again.
    Execute("UPDATE users SET user_status_id = NULL, user_enabled = NULL WHERE user_uid = 'cy@x'");
    Execute("DELETE FROM row_writes;");
    ASSERT_TRUE(db->SaveUser(Named(L"cy@x", 4, true)));
    EXPECT_EQ(Query("SELECT uid FROM row_writes"), (Rows{{"cy@x"}}));
    EXPECT_EQ(Query("SELECT user_enabled FROM users WHERE user_uid = 'cy@x'"), (Rows{{"1"}}));
}

}  // namespace
