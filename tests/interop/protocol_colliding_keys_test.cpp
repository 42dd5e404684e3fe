// Keys from the service made to share one value of the C++ library's fixed-seed text hash (the
// load service's hostile photo ids, tools/service/colliding_ids.h): they do collide there, and the
// program's keyed hash spreads them, in its tables and in the item index of a reply's items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/keyed_hash.h"
#include "interop/item_index.h"
#include "tools/service/colliding_ids.h"

namespace {

using lumivale::service::IdShape;
using lumivale::service::shaped_ids;

constexpr std::size_t kKeys = 4096;

const std::vector<std::wstring>& CollidingIds() {
    static const auto ids = shaped_ids(L"/load@lumivale.test/photo/", kKeys, IdShape::colliding);
    return ids;
}

// The set is what it claims: distinct ids of one length, each of one hash value under the fixed
// seed where the library is the one they were made for (the same shape scattered: distinct).
TEST(CollidingKeys, ShareOneFixedSeedHashValue) {
    const auto& colliding = CollidingIds();
    const auto scattered = shaped_ids(L"/load@lumivale.test/photo/", kKeys, IdShape::scattered);
    ASSERT_EQ(colliding.size(), kKeys);
    ASSERT_EQ(scattered.size(), kKeys);
    EXPECT_EQ(std::set<std::wstring>(colliding.begin(), colliding.end()).size(), kKeys);
    EXPECT_EQ(colliding.front().size(), scattered.front().size());
#if defined(__GLIBCXX__) && SIZE_MAX == UINT64_MAX
    const std::hash<std::wstring_view> fixed;
    std::set<std::size_t> values;
    std::set<std::size_t> control;
    for (std::size_t i = 0; i < kKeys; ++i) {
        values.insert(fixed(colliding[i]));
        control.insert(fixed(scattered[i]));
    }
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(control.size(), kKeys);
#endif
}

// In the program's tables (core::TextSet, core::TextMap) the same keys spread: all 64 bits of
// their hashes differ, and no bucket holds more than a few.
TEST(CollidingKeys, SpreadUnderTheProgramsHash) {
    const auto& ids = CollidingIds();
    std::set<std::size_t> values;
    for (const auto& id : ids) {
        values.insert(core::TextHash{}(id));
    }
    EXPECT_EQ(values.size(), kKeys);
    const core::TextSet<> table(ids.begin(), ids.end());
    std::size_t fullest = 0;
    for (std::size_t bucket = 0; bucket < table.bucket_count(); ++bucket) {
        fullest = std::max(fullest, table.bucket_size(bucket));
    }
    EXPECT_LE(fullest, 16u) << "of " << kKeys << " keys in " << table.bucket_count() << " buckets";
}

// An item whose key reads are counted: each is a comparison (or a placing) by the index.
struct CountedItem {
    std::wstring Key;
    mutable std::size_t* Reads;
    const std::wstring& GetKey() const {
        ++*Reads;
        return Key;
    }
};

// The item index places the keys by the keyed hash: taking them all in and finding each costs a
// few key reads a key, where one hash value for all would cost a read of every earlier key.
TEST(CollidingKeys, CostTheItemIndexAFewReadsEach) {
    std::size_t reads = 0;
    std::vector<std::shared_ptr<CountedItem>> items;
    for (const auto& id : CollidingIds()) {
        items.push_back(std::make_shared<CountedItem>(CountedItem{id, &reads}));
    }
    Interop::ItemIndex<CountedItem> index(&CountedItem::GetKey);
    index.CatchUp(items);
    for (std::size_t at = 0; at < items.size(); ++at) {
        ASSERT_EQ(index.Find(items, items[at]->Key), at);
    }
    EXPECT_LE(reads, 4 * kKeys);
}

}  // namespace
