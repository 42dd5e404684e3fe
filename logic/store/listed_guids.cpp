/*
 * Finds the stored photo rows of one owner that are absent from that owner's photo list, comparing
 * guid hashes rather than text. The list must be sealed first, and the stored rows and owners must
 * already be sorted, because each lookup is a binary search.
 */
#include "logic/store/listed_guids.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/keyed_hash.h"
#include "core/text.h"

namespace Logic {

std::uint64_t GuidHash(std::string_view utf8) {
    return core::siphash24(core::process_hash_key(), utf8.data(), utf8.size());
}

std::uint64_t GuidHash(const std::wstring& guid) {
    return GuidHash(core::wide_to_utf8(guid));
}

void ListedGuids::Seal() {
    // Adding a guid after this breaks the order that Names searches by, so Seal must run again.
    // Duplicates stay and do no harm to the search.
    std::sort(Hashes.begin(), Hashes.end());
}

bool ListedGuids::Names(std::uint64_t hash) const {
    return std::binary_search(Hashes.begin(), Hashes.end(), hash);
}

namespace {

using Row = StoredPhotoRows::Row;

// The rows of the owner of the uid, as a range of `Rows` (empty when the owner had none).
std::pair<std::vector<Row>::const_iterator, std::vector<Row>::const_iterator> RowsOf(
    const StoredPhotoRows& stored, const std::wstring& uid) {
    const auto owner = std::lower_bound(
        stored.Owners.begin(), stored.Owners.end(), uid,
        [](const StoredPhotoRows::Owner& one, const std::wstring& name) { return one.Uid < name; });
    if (owner == stored.Owners.end() || owner->Uid != uid) {
        return {stored.Rows.end(), stored.Rows.end()};
    }
    // Only the Owner field is compared, so the zeros in the probe row do not matter. With owners
    // 3, 3, 7, 9 and Id 3, the range is the first two rows.
    return std::equal_range(stored.Rows.begin(), stored.Rows.end(), Row{0, owner->Id, 0},
                            [](const Row& a, const Row& b) { return a.Owner < b.Owner; });
}

}  // namespace

std::vector<Row> StoredPhotoRows::UnlistedOf(const std::wstring& uid,
                                             const ListedGuids& listed) const {
    const auto [first, last] = RowsOf(*this, uid);
    std::vector<Row> unlisted;
    std::copy_if(first, last, std::back_inserter(unlisted),
                 [&](const Row& row) { return !listed.Names(row.Guid); });
    return unlisted;
}

}  // namespace Logic
