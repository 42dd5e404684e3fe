// The test service's media state: each owner's listing and count follow the media made, committed
// and erased for that owner only, in the order they were made, and erased gallery media leave the
// gallery's list; a friend is told of photos added before the last notice was fetched in that one
// notice, with their number; the storage tickets hold within their bound.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tools/service/store.h"

namespace lumivale::test {
namespace {

using service::MediaInfo;
using service::State;

std::vector<std::string> listed(const State& state, const std::string& owner) {
    std::vector<std::string> guids;
    for (const MediaInfo* item : state.media_of(owner)) {
        EXPECT_EQ(item->owner, owner);
        guids.push_back(item->guid);
    }
    return guids;
}

std::string made(State& state, const std::string& owner, bool committed,
                 const std::string& glid = {}) {
    MediaInfo& item = state.new_media(owner, glid, "photo");
    item.committed = committed;
    if (!glid.empty()) {
        state.galleries[glid].media.push_back(item.guid);
    }
    return item.guid;
}

TEST(ServiceStore, ListingsAndCountsFollowEachOwnersMedia) {
    State state;
    const std::string a1 = made(state, "a@x.org", true);
    const std::string b1 = made(state, "b@x.org", true);
    const std::string a2 = made(state, "a@x.org", false);
    const std::string g1 = made(state, {}, true, "g");
    const std::string a3 = made(state, "a@x.org", true);
    const std::string g2 = made(state, {}, true, "g");

    EXPECT_EQ(listed(state, "a@x.org"), (std::vector<std::string>{a1, a3}));
    EXPECT_EQ(listed(state, "b@x.org"), (std::vector<std::string>{b1}));
    EXPECT_TRUE(listed(state, "c@x.org").empty());
    EXPECT_TRUE(listed(state, "").empty());

    struct Count {
        const char* owner;
        bool with_pending;
        int expected;
    };
    const auto check_counts = [&](const std::vector<Count>& counts) {
        for (const Count& count : counts) {
            EXPECT_EQ(state.media_count(count.owner, count.with_pending), count.expected)
                << count.owner << " " << count.with_pending;
        }
    };
    check_counts(
        {{"a@x.org", false, 2}, {"a@x.org", true, 3}, {"b@x.org", true, 1}, {"c@x.org", true, 0}});

    state.media.at(a2).committed = true;
    EXPECT_EQ(listed(state, "a@x.org"), (std::vector<std::string>{a1, a2, a3}));

    state.erase_media(a1);
    state.erase_media(g1);
    state.erase_media("no-such-guid");
    EXPECT_EQ(listed(state, "a@x.org"), (std::vector<std::string>{a2, a3}));
    EXPECT_EQ(state.galleries.at("g").media, (std::vector<std::string>{g2}));
    EXPECT_EQ(state.media.count(a1) + state.media.count(g1), 0u);
    check_counts({{"a@x.org", false, 2}, {"a@x.org", true, 2}, {"b@x.org", false, 1}});
}

TEST(ServiceStore, PhotosAddedBeforeTheNoticeIsFetchedAreToldInOneNotice) {
    State state;
    for (const char* uid : {"a@x.org", "b@x.org", "c@x.org"}) {
        state.accounts[uid] = service::AccountInfo{uid, ""};
    }
    ASSERT_TRUE(state.add_contact("a@x.org", "b@x.org").empty());
    ASSERT_TRUE(state.add_contact("b@x.org", "a@x.org").empty());
    ASSERT_TRUE(state.add_contact("c@x.org", "b@x.org").empty());
    ASSERT_TRUE(state.add_contact("b@x.org", "c@x.org").empty());
    state.events.clear();
    const auto told = [&state] {
        std::vector<std::string> notices;
        for (const auto& event : state.events) {
            if (event.type == "MediaAdded") {
                notices.push_back(event.uid + ">" + event.recipient + ":" +
                                  event.attributes.at("number") +
                                  (event.delivered ? " fetched" : ""));
            }
        }
        return notices;
    };
    state.announce_media("a@x.org", 1);
    state.announce_media("a@x.org", 1);
    state.announce_media("c@x.org", 1);  // another friend's photo has a notice of its own
    EXPECT_EQ(told(), (std::vector<std::string>{"a@x.org>b@x.org:2", "c@x.org>b@x.org:1"}));
    state.events.front().delivered = true;
    state.announce_media("a@x.org", 3);
    EXPECT_EQ(told(), (std::vector<std::string>{"a@x.org>b@x.org:2 fetched", "c@x.org>b@x.org:1",
                                                "a@x.org>b@x.org:3"}));
}

// The storage tickets: a download ticket serves one download and an upload ticket every send,
// each only in its own direction and until it expires; expired tickets go as new ones come, the
// table never holds more than its bound (the tickets that expire first go first), and a photo's
// erasure takes its tickets.
TEST(ServiceStore, TicketsServeTheirUsesUntilTheyExpireWithinTheBound) {
    using service::TicketInfo;
    using service::TicketTable;
    using std::chrono::minutes;
    const TicketTable::Clock::time_point t0{std::chrono::hours(1)};
    TicketTable table(100);
    table.add("down", TicketInfo{"g1", "thumb", false}, minutes(10), t0);
    table.add("up", TicketInfo{"g1", "original", true}, minutes(10), t0);
    table.add("short", TicketInfo{"g2", "thumb", false}, minutes(1), t0);
    EXPECT_FALSE(table.use("down", true, t0));
    EXPECT_FALSE(table.use("up", false, t0));
    EXPECT_FALSE(table.use("nobody", false, t0));
    const auto used = table.use("down", false, t0 + minutes(9));
    ASSERT_TRUE(used);
    EXPECT_EQ(used->guid + " " + used->kind, "g1 thumb");
    EXPECT_FALSE(table.use("down", false, t0 + minutes(9)));
    EXPECT_TRUE(table.use("up", true, t0));
    EXPECT_TRUE(table.use("up", true, t0 + minutes(10) - std::chrono::milliseconds(1)));
    EXPECT_FALSE(table.use("up", true, t0 + minutes(10)));
    EXPECT_FALSE(table.use("short", false, t0 + minutes(1)));
    EXPECT_EQ(table.size(), 0u);

    // Many more than the bound, none used: the ones granted last are held.
    for (int i = 0; i < 1000; ++i) {
        table.add("t" + std::to_string(i), TicketInfo{"g" + std::to_string(i % 7), "thumb", false},
                  minutes(10), t0 + std::chrono::milliseconds(i));
        ASSERT_LE(table.size(), table.bound());
    }
    EXPECT_EQ(table.size(), 100u);
    EXPECT_FALSE(table.use("t899", false, t0 + minutes(1)));
    EXPECT_TRUE(table.use("t900", false, t0 + minutes(1)));
    EXPECT_TRUE(table.use("t999", false, t0 + minutes(1)));
    EXPECT_EQ(table.size(), 98u);
    // Past their time, they all go with the next grant.
    table.add("later", TicketInfo{"g1", "thumb", false}, minutes(10), t0 + minutes(11));
    EXPECT_EQ(table.size(), 1u);

    State state;
    const std::string guid = made(state, "a@x.org", true);
    const std::string other = made(state, "a@x.org", true);
    const std::string kept = state.grant(other, "thumb", false);
    for (int i = 0; i < 3; ++i) {
        state.grant(guid, "thumb", false);
        state.grant(guid, "original", true);
    }
    EXPECT_EQ(state.tickets.size(), 7u);
    state.erase_media(guid);
    EXPECT_EQ(state.tickets.size(), 1u);
    EXPECT_TRUE(state.tickets.use(kept, false));
}

}  // namespace
}  // namespace lumivale::test
