// The listings read ahead: each key's listing is the one read for its first place among the keys
// (a key given twice is read twice, the first read answers), and a key not given has none.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "interop/values/media.h"
#include "logic/account/context/listing_fetch.h"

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
