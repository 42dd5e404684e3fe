// A refresh of the contacts against the local service keeps in the store only what changed: an
// unchanged list writes no friend row, a new or changed contact writes its own row alone, and a
// friend's shown/hidden choice stays through every refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/db/database.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "tests/context/context_world.h"

namespace {

using lumivale_test::MakeAccountContext;
using lumivale_test::QueryRows;
using lumivale_test::Seed;
using lumivale_test::W;

// Every insert or update of a friend row, whichever connection makes it, leaves a line in a
// table of the test's own.
void CountFriendRowWrites(const std::wstring& path) {
    core::db::database db(core::wide_to_utf8(path).c_str());
    db.execute(
        "CREATE TABLE friend_row_writes (uid TEXT);"
        "CREATE TRIGGER friend_row_inserted AFTER INSERT ON users "
        "BEGIN INSERT INTO friend_row_writes VALUES (new.user_uid); END;"
        "CREATE TRIGGER friend_row_updated AFTER UPDATE ON users "
        "BEGIN INSERT INTO friend_row_writes VALUES (new.user_uid); END;");
}

class FriendRefreshTest : public lumivale_test::ContextTest {
protected:
    std::shared_ptr<lumivale::test::RecordingProvider> provider =
        lumivale::test::RecordingProvider::Create();
};

TEST_F(FriendRefreshTest, ARefreshWritesOnlyTheFriendRowsThatChanged) {
    const auto world = Seed(service, 2, 0, 0);
    const auto context = MakeAccountContext(provider, world.uid, world.password);
    ASSERT_TRUE(Logic::AccountLoginIOReq(context, provider).Execute());
    const std::wstring hidden = W(world.friends[0]);
    Logic::Friend choice = context->GetFriends()->Find(hidden);
    ASSERT_EQ(choice.Name, hidden);
    choice.IsShown = false;
    ASSERT_TRUE(context->UpdateFriend(choice));
    const std::wstring path = context->GetCacheDatabase()->GetDatabasePath();
    CountFriendRowWrites(path);

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> written;  // the rows the refresh writes, by name
        int quiet;                         // the quiet contact's stored status afterwards
    };
    auto& store = service.store();
    const Step steps[] = {
        {"nothing changed", [] {}, {}, 2},
        {"the quiet contact added the account back",
         [&] { store.add_contact("quiet@example.org", world.uid); },
         {"quiet@example.org|"},
         1},
        {"a new contact invited by e-mail",
         [&] { store.add_contact(world.uid, "new@example.org"); },
         {"new@example.org|"},
         1},
        {"nothing changed again", [] {}, {}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        core::db::database(core::wide_to_utf8(path).c_str())
            .execute("DELETE FROM friend_row_writes;");
        ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
        EXPECT_EQ(QueryRows(path, "SELECT uid FROM friend_row_writes ORDER BY rowid;"),
                  step.written);
        int quiet = 0;
        for (const Logic::Friend& stored : context->GetCacheDatabase()->LoadUsers()) {
            quiet = stored.Name == L"quiet@example.org" ? stored.Status : quiet;
        }
        EXPECT_EQ(quiet, step.quiet);
        // The choice stays in the store and in the friend list the refresh made.
        EXPECT_EQ(QueryRows(path, "SELECT user_uid FROM users WHERE user_enabled = 0;"),
                  std::vector<std::string>{world.friends[0] + "|"});
        EXPECT_FALSE(context->GetFriends()->Find(hidden).IsShown);
        EXPECT_TRUE(context->GetFriends()->Find(W(world.friends[1])).IsShown);
    }
    const auto refreshed = provider->Events<Logic::Event::FriendRefreshSucceeded>();
    ASSERT_FALSE(refreshed.empty());
    EXPECT_EQ(refreshed.back().GetFriends().size(), 4u) << "two friends, quiet and new";
}

// A list of thousands made again from the kept list as it is read, in pieces: every contact in
// the list's order, each choice kept, nothing written; a changed list is made from the reply.
TEST_F(FriendRefreshTest, AListOfThousandsIsMadeAgainInItsOrder) {
    const auto world = Seed(service, 0, 0, 0);
    auto& store = service.store();
    const auto invited = [](int i) { return "invited" + std::to_string(i) + "@example.org"; };
    for (int i = 0; i < 2500; ++i) {
        store.add_contact(world.uid, invited(i));
    }
    const auto context = MakeAccountContext(provider, world.uid, world.password);
    ASSERT_TRUE(Logic::AccountLoginIOReq(context, provider).Execute());
    Logic::Friend choice = context->GetFriends()->Find(W(invited(2049)));
    ASSERT_EQ(choice.Status, 3);
    choice.IsShown = false;
    ASSERT_TRUE(context->UpdateFriend(choice));
    std::vector<Logic::Friend> before;
    context->GetFriends()->CopyTo(before);
    ASSERT_EQ(before.size(), 2501u) << "the world's quiet contact, then the invited";
    const std::wstring path = context->GetCacheDatabase()->GetDatabasePath();
    CountFriendRowWrites(path);

    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "one more contact" : "the same list");
        if (changed) {
            store.add_contact(world.uid, invited(2500));
        }
        ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
        std::vector<Logic::Friend> after;
        context->GetFriends()->CopyTo(after);
        EXPECT_EQ(
            provider->Events<Logic::Event::FriendRefreshSucceeded>().back().GetFriends().size(),
            after.size());
        // The one added is listed where the service lists it; the others keep their order.
        const auto added = std::find_if(after.begin(), after.end(), [&](const Logic::Friend& f) {
            return f.Name == W(invited(2500));
        });
        ASSERT_EQ(added != after.end(), changed);
        if (changed) {
            after.erase(added);
        }
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            ASSERT_EQ(after[i].Name, before[i].Name) << i;
            EXPECT_EQ(after[i].Status, before[i].Status) << i;
            EXPECT_EQ(after[i].IsShown, after[i].Name != choice.Name) << i;
        }
        EXPECT_EQ(
            QueryRows(path, "SELECT uid FROM friend_row_writes ORDER BY rowid;"),
            changed ? std::vector<std::string>{invited(2500) + "|"} : std::vector<std::string>{});
    }
}

}  // namespace
