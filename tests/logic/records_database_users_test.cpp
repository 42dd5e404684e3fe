// The friend rows of the cache database: saving a list writes only the rows it changes, and each
// status reads back as saved.
#include <gtest/gtest.h>

#include <iterator>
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

// Every status a friend can have (authorized, not authorized, invited, not in the list) reads back
// as it was saved.
TEST_F(CacheDatabase, EveryFriendStatusReadsBackAsSaved) {
    auto db = Open();
    const struct {
        const wchar_t* name;
        int status;
    } friends[] = {
        {L"authorized@x", 1}, {L"nonauthorized@x", 2}, {L"invited@x", 3}, {L"notinlist@x", 4}};
    std::vector<Logic::Friend> list;
    for (const auto& f : friends) {
        list.push_back(Named(f.name, f.status, true));
    }
    ASSERT_TRUE(db->SaveUsers(list));
    const auto loaded = db->LoadUsers();
    ASSERT_EQ(loaded.size(), 1 + std::size(friends));  // the account's own row first
    for (std::size_t i = 0; i < std::size(friends); ++i) {
        EXPECT_EQ(loaded[i + 1].Name, friends[i].name);
        EXPECT_EQ(loaded[i + 1].Status, friends[i].status) << core::wide_to_utf8(friends[i].name);
    }
}

// Lists of many new friends, around the size of the store's groups of new rows: every friend is
// stored once, in the list's order, with its own status and choice; a friend stored before is
// updated in place, and a name the list gives twice keeps its last values.
TEST_F(CacheDatabase, LongFriendListsStoreEachFriendOnceInOrder) {
    auto db = Open();
    for (const int count : {1, 63, 64, 65, 128, 129, 200}) {
        SCOPED_TRACE(count);
        const std::string prefix = "f" + std::to_string(count) + "-";
        const auto name = [&](int i) { return prefix + std::to_string(i) + "@x"; };
        const auto wide = [](const std::string& text) {
            return std::wstring(text.begin(), text.end());
        };
        const int known = count / 2;
        ASSERT_TRUE(db->SaveUser(Named(wide(name(known)).c_str(), 3, true)));
        std::vector<Logic::Friend> list;
        Rows expected{{}};  // the friend stored before keeps the first place
        for (int i = 0; i < count; ++i) {
            const bool authorized = i % 2 == 0;
            const bool shown = i % 3 != 0;
            list.push_back(Named(wide(name(i)).c_str(), authorized ? 1 : 2, shown));
            const std::vector<std::string> row{name(i), authorized ? "authorized" : "nonauthorized",
                                               shown ? "1" : "0"};
            if (i == known) {
                expected[0] = row;
            } else if (i != count - 1) {
                expected.push_back(row);
            }
        }
        if (count - 1 != known) {
            // The last friend twice: its second status and choice are the ones kept.
            list.push_back(Named(wide(name(count - 1)).c_str(), 4, true));
            expected.push_back({name(count - 1), "notinlist", "1"});
        }
        ASSERT_TRUE(db->SaveUsers(list));
        EXPECT_EQ(Query("SELECT u.user_uid, s.user_status_name, u.user_enabled FROM users u "
                        "LEFT JOIN user_statuses s ON s.user_status_id = u.user_status_id "
                        "WHERE u.user_uid LIKE '" +
                        prefix + "%' ORDER BY u.user_id"),
                  expected);
    }
}

}  // namespace
