// The listings read ahead: each key's listing is the one read for its first place among the keys
// (a key given twice is read twice, the first read answers), and a key not given has none; what
// they count, the order in which the budget admits them, and what they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "interop/exchange.h"
#include "interop/ops/media_reply.h"
#include "interop/reply_handler.h"
#include "interop/values/media.h"
#include "logic/account/context/listing_fetch.h"
#include "tests/support/waits.h"

namespace {

TEST(ListingPrefetch, EachKeyGetsTheListingOfItsFirstPlace) {
    std::map<std::wstring, int> reads;
    // One reader: the keys are read in order, so the n-th read of a key is named by n.
    Logic::ListingPrefetch prefetch(
        {L"a", L"b", L"a", L"ab", L""},
        [&](const std::wstring& key) {
            auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
            media->SetGuid(key + L"#" + std::to_wstring(++reads[key]));
            return Logic::MediaList{media};
        },
        1);
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"a", L"a#1"}, {L"b", L"b#1"}, {L"ab", L"ab#1"}, {L"", L"#1"}};
    std::vector<std::weak_ptr<Interop::Media>> taken;
    for (const auto& [key, guid] : cases) {
        const auto listing = prefetch.Get(key);
        ASSERT_TRUE(listing.valid()) << key.size();
        EXPECT_EQ(listing.get().at(0)->GetGuid(), guid);
        taken.push_back(listing.get().at(0));
    }
    // A listing handed over is held by its taker alone: once that lets it go, it is gone (as
    // soon as its reader has let go of it too, which it does right after handing it over).
    EXPECT_TRUE(lumivale::test::WaitUntil([&] {
        return std::all_of(taken.begin(), taken.end(),
                           [](const auto& media) { return media.expired(); });
    }));
    EXPECT_FALSE(prefetch.Get(L"c").valid());
    EXPECT_FALSE(prefetch.Get(L"A").valid());
}

}  // namespace

namespace {

// A listing of `photos` real-format photos of the owner, read as a sign-in reads one.
Logic::MediaList ReadListing(const std::wstring& owner, std::size_t photos) {
    const std::string uid = core::wide_to_utf8(owner);
    std::string reply = "<get-user-media-response>";
    for (std::size_t i = 0; i < photos; ++i) {
        const std::string number = std::to_string(100000 + i);
        reply += "<media mime-type='photo' uid='" + uid + "' guid='/" + uid + "/2026-12-16/photo/" +
                 number + "'><meta-data><attribute name='original.name'>IMG_" + number +
                 ".JPG</attribute></meta-data></media>";
    }
    reply += "</get-user-media-response>";
    Interop::MediaReplyHandler handler(Interop::MediaReplies::UserMedia, {});
    Interop::ParseReply(reply, handler);
    return handler.GetResult()->GetAllMedia();
}

// What a listing of that many photos counts.
std::size_t CostOf(std::size_t photos) {
    auto budget = std::make_shared<Interop::ValuesBudget>(SIZE_MAX);
    const Interop::ValuesBudgetScope scope(budget);
    ReadListing(L"x@lumivale.test", photos);
    return budget->Taken();
}

// The listings read ahead on the helper threads count against the budget of the thread that
// started them, as the caller's own reads do: two listings fill a budget of their cost exactly,
// and in one byte less the second of them is refused as the lists together, every time.
TEST(ListingPrefetch, ListingsReadAheadCountAgainstTheCallersBudget) {
    const std::size_t cost = CostOf(20);
    for (const std::size_t limit : {2 * cost, 2 * cost - 1, 2 * cost - 1, 2 * cost - 1}) {
        SCOPED_TRACE(limit);
        auto budget = std::make_shared<Interop::ValuesBudget>(limit);
        const Interop::ValuesBudgetScope scope(budget);
        Logic::ListingPrefetch prefetch(
            {L"a@lumivale.test", L"b@lumivale.test"},
            [](const std::wstring& key) { return ReadListing(key, 20); }, 2);
        std::wstring read;
        std::size_t together = 0;
        for (const wchar_t* key : {L"a@lumivale.test", L"b@lumivale.test"}) {
            try {
                read += prefetch.Get(key).get().size() == 20 ? key : L"?";
            } catch (const Interop::ReplyRefusedException& e) {
                together += e.Together() ? 1 : 0;
            }
        }
        EXPECT_EQ(read, limit == 2 * cost ? L"a@lumivale.testb@lumivale.test" : L"a@lumivale.test");
        EXPECT_EQ(together, limit == 2 * cost ? 0u : 1u);
        EXPECT_LE(budget->Taken(), limit);
        EXPECT_EQ(budget->Taken(), limit == 2 * cost ? limit : cost);
    }
}

// The listings are admitted to the budget in their order, as if read one after the other, even
// when the later ones are read first: the first listing's first read waits until the others are
// read, then finds the budget full; the others drop what they read and it is read again, alone,
// then they are read again after it. The listings refused are those the order refuses.
TEST(ListingPrefetch, ListingsAreAdmittedToTheBudgetInTheirOrder) {
    const std::vector<std::wstring> keys = {L"a@lumivale.test", L"b@lumivale.test",
                                            L"c@lumivale.test", L"d@lumivale.test"};
    const std::size_t photos[] = {40, 10, 10, 5};
    const std::size_t a = CostOf(40);
    const std::size_t b = CostOf(10);
    const std::size_t d = CostOf(5);
    struct Case {
        std::size_t limit;
        const wchar_t* read;  // the first letter of each listing read, in order
    };
    const Case cases[] = {
        {a + b + b + d, L"abcd"}, {a + b + d, L"abd"},         {a + d, L"ad"},
        {a - 1, L"bcd"},          {a + b + b + d - 1, L"abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        auto budget = std::make_shared<Interop::ValuesBudget>(c.limit);
        const Interop::ValuesBudgetScope scope(budget);
        std::atomic<std::size_t> others{0};
        std::atomic<bool> first{true};
        const auto fetch = [&](const std::wstring& key) {
            const std::size_t index = key[0] - L'a';
            if (index == 0 && first.exchange(false)) {
                // The first read of the first listing comes after every other read.
                EXPECT_TRUE(lumivale::test::WaitUntil([&] { return others == 3; }));
            }
            auto listing = ReadListing(key, photos[index]);
            others += index == 0 ? 0 : 1;
            return listing;
        };
        Logic::ListingPrefetch prefetch(keys, fetch, keys.size(), SIZE_MAX);
        std::wstring read;
        for (const auto& key : keys) {
            try {
                EXPECT_EQ(prefetch.Get(key).get().size(), photos[key[0] - L'a']);
                read += key[0];
            } catch (const Interop::ReplyRefusedException& e) {
                EXPECT_TRUE(e.Together()) << e.what();
            }
        }
        EXPECT_EQ(read, c.read);
        EXPECT_LE(budget->Taken(), c.limit);
    }
}

// A reply is never held up in the middle, and the listings read ahead hold at most the
// prefetch's bound: a reader stops its reply once the listings not handed over hold more, and
// reads it again at its turn; only the first listing not read, once the caller took those before
// it, is never stopped. With three readers, six listings and a bound below one listing, the first
// is read and the second and third stop; nothing read is lost. A prefetch that ends with readers
// waiting lets them go.
TEST(ListingPrefetch, ListingsReadAheadHoldAtMostTheirBound) {
    constexpr std::size_t kPhotos = 50;
    const std::size_t big = CostOf(kPhotos);
    const std::size_t ahead = big * 3 / 5;
    const std::vector<std::wstring> keys = {L"a@lumivale.test", L"b@lumivale.test",
                                            L"c@lumivale.test", L"d@lumivale.test",
                                            L"e@lumivale.test", L"f@lumivale.test"};
    std::atomic<std::size_t> begun{0};
    std::atomic<std::size_t> finished{0};
    const auto fetch = [&](const std::wstring& key) {
        // The first three reads start together, before any of them holds anything.
        if (++begun <= 3) {
            EXPECT_TRUE(lumivale::test::WaitUntil([&] { return begun >= 3; }));
        }
        auto listing = ReadListing(key, kPhotos);
        ++finished;
        return listing;
    };
    {
        Logic::ListingPrefetch prefetch(keys, fetch, 3, ahead);
        ASSERT_TRUE(lumivale::test::WaitUntil([&] { return prefetch.Waiting() == 3; }));
        EXPECT_EQ(finished, 1u);
        EXPECT_EQ(prefetch.Reads(), 3u);
        EXPECT_EQ(prefetch.HeldAhead(), big);
        std::size_t read = 0;
        for (const auto& key : keys) {
            read += prefetch.Get(key).get().size();
            EXPECT_LE(prefetch.HeldAhead(), ahead + big + CostOf(1));
        }
        EXPECT_EQ(read, keys.size() * kPhotos);
        EXPECT_EQ(finished, keys.size());
        EXPECT_GE(prefetch.Reads(), keys.size() + 2);
        EXPECT_EQ(prefetch.HeldAhead(), 0u);
    }
    begun = 0;
    finished = 0;
    {
        Logic::ListingPrefetch prefetch(keys, fetch, 3, ahead);
        ASSERT_TRUE(lumivale::test::WaitUntil([&] { return prefetch.Waiting() == 3; }));
    }
    EXPECT_EQ(finished, 1u);
}

// Only the first listing not read yet is read past the bound: the caller takes the first
// listing while it is still read, and the second, read meanwhile, stops at the bound and waits
// for its turn instead of being read whole beside the first.
TEST(ListingPrefetch, OnlyTheFirstListingNotReadIsReadPastTheBound) {
    const std::size_t cost = CostOf(20);
    const std::vector<std::wstring> keys = {L"a@lumivale.test", L"b@lumivale.test",
                                            L"c@lumivale.test"};
    std::atomic<bool> taken{false};
    std::atomic<bool> release{false};
    const auto fetch = [&](const std::wstring& key) {
        if (key == keys[0]) {
            EXPECT_TRUE(lumivale::test::WaitUntil([&] { return release.load(); }));
        } else if (key == keys[1]) {
            EXPECT_TRUE(lumivale::test::WaitUntil([&] { return taken.load(); }));
        }
        return ReadListing(key, 20);
    };
    Logic::ListingPrefetch prefetch(keys, fetch, 2, cost / 2);
    const auto first = prefetch.Get(keys[0]);
    taken = true;
    ASSERT_TRUE(lumivale::test::WaitUntil([&] { return prefetch.Waiting() == 1; }));
    EXPECT_LE(prefetch.HeldAhead(), cost / 2);
    release = true;
    EXPECT_EQ(first.get().size(), 20u);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        EXPECT_EQ(prefetch.Get(keys[i]).get().size(), 20u);
    }
    EXPECT_GE(prefetch.Reads(), keys.size() + 1);  // the second was read again
}

// The listing the budget was full for starts again only once the listings after it are no
// longer read: the second listing took its share and is still read when the first finds no
// room, so the first waits for it rather than finding the budget full again and again.
TEST(ListingPrefetch, TheListingTheBudgetWasFullForWaitsForTheListingsAfterIt) {
    const std::size_t a = CostOf(20);
    const std::size_t b = CostOf(10);
    const std::vector<std::wstring> keys = {L"a@lumivale.test", L"b@lumivale.test"};
    auto budget = std::make_shared<Interop::ValuesBudget>(a + b - 1);
    const Interop::ValuesBudgetScope scope(budget);
    std::atomic<bool> parsed{false};
    std::atomic<bool> release{false};
    std::atomic<std::size_t> firstReads{0};
    const auto fetch = [&](const std::wstring& key) {
        if (key == keys[1]) {
            auto listing = ReadListing(key, 10);
            parsed = true;
            EXPECT_TRUE(lumivale::test::WaitUntil([&] { return release.load(); }));
            return listing;
        }
        EXPECT_TRUE(lumivale::test::WaitUntil([&] { return parsed.load(); }));
        firstReads += release ? 0 : 1;
        return ReadListing(key, 20);
    };
    Logic::ListingPrefetch prefetch(keys, fetch, 2, SIZE_MAX);
    ASSERT_TRUE(
        lumivale::test::WaitUntil([&] { return prefetch.Waiting() == 1 || firstReads >= 2; }));
    EXPECT_EQ(firstReads, 1u);
    release = true;
    EXPECT_EQ(prefetch.Get(keys[0]).get().size(), 20u);
    try {
        prefetch.Get(keys[1]).get();
        ADD_FAILURE() << "the second listing was read beside the first";
    } catch (const Interop::ReplyRefusedException& e) {
        EXPECT_TRUE(e.Together()) << e.what();
    }
    EXPECT_LE(budget->Taken(), a + b - 1);
}

// The prefetch's default bound is the read-ahead's 64 MiB: a listing read ahead that holds that
// much is read whole, one byte more stops it, to be read again at its turn.
TEST(ListingPrefetch, TheDefaultBoundIsTheReadAheadsSixtyFourMiB) {
    constexpr std::size_t kMiB = 1024U * 1024U;
    for (const std::size_t held : {64 * kMiB, 64 * kMiB + 1}) {
        SCOPED_TRACE(held);
        const std::vector<std::wstring> keys = {L"a@lumivale.test", L"b@lumivale.test"};
        std::atomic<bool> held_once{false};
        const auto fetch = [&](const std::wstring& key) {
            if (key == keys[1] && !held_once) {
                // What the listing's reply holds, told as its reader tells it.
                try {
                    Interop::HoldingGate::Current()->Hold(held);
                } catch (...) {
                    held_once = true;
                    throw;
                }
                held_once = true;
            }
            return Logic::MediaList{};
        };
        Logic::ListingPrefetch prefetch(keys, fetch, 1);
        ASSERT_TRUE(lumivale::test::WaitUntil([&] { return held_once.load(); }));
        for (const auto& key : keys) {
            EXPECT_TRUE(prefetch.Get(key).get().empty());
        }
        EXPECT_EQ(prefetch.Reads(), held == 64 * kMiB ? 2u : 3u);
    }
}

}  // namespace
