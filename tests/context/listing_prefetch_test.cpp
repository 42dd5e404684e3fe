// The listings read ahead: each key's listing is the one read for its first place among the keys
// (a key given twice is read twice, the first read answers), and a key not given has none; what
// they count and what they hold.
#include <gtest/gtest.h>

#include <atomic>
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
    for (const auto& [key, guid] : cases) {
        const auto listing = prefetch.Get(key);
        ASSERT_TRUE(listing.valid()) << key.size();
        EXPECT_EQ(listing.get().at(0)->GetGuid(), guid);
    }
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
// and in one byte less one of them is refused as the lists together.
TEST(ListingPrefetch, ListingsReadAheadCountAgainstTheCallersBudget) {
    const std::size_t cost = CostOf(20);
    for (const std::size_t limit : {2 * cost, 2 * cost - 1}) {
        SCOPED_TRACE(limit);
        auto budget = std::make_shared<Interop::ValuesBudget>(limit);
        const Interop::ValuesBudgetScope scope(budget);
        Logic::ListingPrefetch prefetch(
            {L"a@lumivale.test", L"b@lumivale.test"},
            [](const std::wstring& key) { return ReadListing(key, 20); }, 2);
        std::size_t read = 0;
        std::size_t together = 0;
        for (const wchar_t* key : {L"a@lumivale.test", L"b@lumivale.test"}) {
            try {
                read += prefetch.Get(key).get().size();
            } catch (const Interop::ReplyRefusedException& e) {
                together += e.Together() ? 1 : 0;
            }
        }
        EXPECT_EQ(read, limit == 2 * cost ? 40u : 20u);
        EXPECT_EQ(together, limit == 2 * cost ? 0u : 1u);
        EXPECT_LE(budget->Taken(), limit);
        EXPECT_GT(budget->Taken(), limit == 2 * cost ? limit - 1 : cost - 1);
    }
}

// The listings read ahead hold at most the prefetch's bound (each waiting reader one element
// past it): readers of later listings wait in the middle of their replies until the caller takes
// the listings before them, the caller's next listing never waits, nothing read is lost, and a
// prefetch that ends with readers waiting lets them go.
TEST(ListingPrefetch, ListingsReadAheadHoldAtMostTheirBound) {
    constexpr std::size_t kPhotos = 50;
    const std::size_t big = CostOf(kPhotos);
    const std::size_t ahead = big * 3 / 5;
    const std::vector<std::wstring> keys = {L"a@lumivale.test", L"b@lumivale.test",
                                            L"c@lumivale.test", L"d@lumivale.test"};
    std::atomic<std::size_t> finished{0};
    const auto fetch = [&](const std::wstring& key) {
        auto listing = ReadListing(key, key == keys[0] ? 1 : kPhotos);
        ++finished;
        return listing;
    };
    {
        Logic::ListingPrefetch prefetch(keys, fetch, keys.size(), ahead);
        ASSERT_TRUE(lumivale::test::WaitUntil(
            [&] { return prefetch.Waiting() == 3 || finished == keys.size(); }));
        EXPECT_EQ(finished, 1u) << "only the caller's next listing is read whole";
        EXPECT_LE(prefetch.HeldAhead(), ahead + 4 * CostOf(1));
        std::size_t read = 0;
        for (const auto& key : keys) {
            read += prefetch.Get(key).get().size();
        }
        EXPECT_EQ(read, 1 + 3 * kPhotos);
        EXPECT_EQ(prefetch.HeldAhead(), 0u);
    }
    // With room for all of them, nothing waits; ended with readers waiting, they go.
    finished = 0;
    {
        Logic::ListingPrefetch prefetch(keys, fetch, keys.size(), 4 * big);
        ASSERT_TRUE(lumivale::test::WaitUntil([&] { return finished == keys.size(); }));
        EXPECT_EQ(prefetch.Waiting(), 0u);
    }
    finished = 0;
    {
        Logic::ListingPrefetch prefetch(keys, fetch, keys.size(), ahead);
        ASSERT_TRUE(lumivale::test::WaitUntil([&] { return prefetch.Waiting() == 3; }));
    }
}

}  // namespace
