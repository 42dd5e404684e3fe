#include "logic/store/listed_guids.h"

#include <algorithm>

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
    std::sort(Hashes.begin(), Hashes.end());
}

bool ListedGuids::Names(std::uint64_t hash) const {
    return std::binary_search(Hashes.begin(), Hashes.end(), hash);
}

}  // namespace Logic
