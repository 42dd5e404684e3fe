#pragma once
// Logic::ListedGuids holds the guids of one owner's whole photo list as the 64-bit keyed hashes
// of their UTF-8 bytes (core/keyed_hash.h), sorted, so that a list of 200,000 photos costs 1.6 MB
// whatever its guids' length. Logic::StoredPhotoRows is what the store held of its photo records
// at one moment: each row's id, its owner's row id and its guid's hash, 16 bytes a row, in the
// order of owner and row, and the names of those owners. Both are plain values, filled on one
// thread and then only read; nothing throws but memory exhaustion. A guid whose hash equals a
// listed one's counts as listed: a collision keeps a photo, it never removes one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Logic {

// The keyed hash of a guid's UTF-8 bytes, as both classes keep it.
std::uint64_t GuidHash(std::string_view utf8);
std::uint64_t GuidHash(const std::wstring& guid);

class ListedGuids {
public:
    void Reserve(std::size_t count) { Hashes.reserve(count); }
    void Add(const std::wstring& guid) { Hashes.push_back(GuidHash(guid)); }
    // Sorts what was added; Names answers only after it.
    void Seal();
    bool Names(std::uint64_t hash) const;
    bool Names(const std::wstring& guid) const { return Names(GuidHash(guid)); }
    std::size_t Size() const { return Hashes.size(); }

private:
    std::vector<std::uint64_t> Hashes;
};

struct StoredPhotoRows {
    struct Row {
        int Id = 0;
        int Owner = 0;
        std::uint64_t Guid = 0;
    };
    struct Owner {
        std::wstring Uid;
        int Id = 0;
    };
    // By owner, then by row id.
    std::vector<Row> Rows;
    // The owners of the rows, by uid.
    std::vector<Owner> Owners;

    // The owner's rows that the list does not name, by row id: what the owner's whole list
    // found gone. None when the owner had no row; no store is read.
    std::vector<Row> UnlistedOf(const std::wstring& uid, const ListedGuids& listed) const;
};

}  // namespace Logic
