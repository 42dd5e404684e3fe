/*
 * Keeps shared record objects in two structures that change together under one lock: a list per
 * owner, which holds the order of arrival, and a hash index, which finds a record without scanning
 * its list. Add, Remove and RemoveAll look a record up through Locate and then update both;
 * SetGuid moves just the index entry. The query methods read the lists under the same lock and
 * return copies or counts, so callers work on their results after it is released. RecordLocalCache
 * moves an arriving record to its own folder before the shared Add runs.
 */
#include "logic/store/record_cache.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>

#include "core/keyed_hash.h"
#include "logic/model/base_record.h"
#include "logic/model/path_rules.h"
#include "logic/store/friend_cache.h"

namespace Logic {

BasicCache::BasicCache(std::wstring name, std::wstring root)
    : Name(std::move(name)), Root(std::move(root)) {
    if (!Name.empty() && !Root.empty()) {
        Path = JoinGenericPath(Root, Name);
    }
}

BasicCache::~BasicCache() = default;

RecordCache::RecordCache(std::wstring name, std::wstring root)
    : BasicCache(std::move(name), std::move(root)) {}

RecordCache::~RecordCache() = default;

// The owner's hash is multiplied before the XOR so that the two texts are not interchangeable:
// without it a guid equal to its owner would give 0, and swapping the two would give the same key.
std::size_t RecordCache::KeyOf(const Record& record) {
    const core::TextHash hash;
    return hash(record.GetGuid()) ^ (hash(record.GetOwner()) * 0x9e3779b97f4a7c15ULL);
}

// The caller must hold Lock, and the iterator is good only until that entry is erased. The key
// merely narrows the search; the comparison of the records decides.
RecordCache::RecordIndex::const_iterator RecordCache::Locate(const Record& record) const {
    const auto [first, last] = Index.equal_range(KeyOf(record));
    auto found = Index.end();
    // Of two equal records (a guid given to a record after another of that guid came), the one
    // added first: the earlier in its owner's list, as a scan of the list finds it.
    for (auto at = first; at != last; ++at) {
        if (*at->second.Cached == record &&
            (found == Index.end() || at->second.Order < found->second.Order)) {
            found = at;
        }
    }
    return found;
}

bool RecordCache::Add(const std::shared_ptr<Record>& record) {
    if (!record) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (Locate(*record) != Index.end()) {
        return false;
    }
    Records[record->GetOwner()].push_back(record);
    // The number is taken under the same lock as the push_back, so a lower Order means an earlier
    // place in the owner's list. Clear does not reset the counter.
    Index.emplace(KeyOf(*record), IndexEntry{NextOrder++, record});
    return true;
}

bool RecordCache::Remove(const std::shared_ptr<Record>& record) {
    if (!record) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Locate(*record);
    if (found == Index.end()) {
        return false;
    }
    // A copy, not a reference: erasing the index entry destroys the pointer inside it, and the
    // object is still needed to find its list.
    const std::shared_ptr<Record> cached = found->second.Cached;
    Index.erase(found);
    RecordList& list = Records[cached->GetOwner()];
    // Compares pointers, not records, so an equal record elsewhere in the list stays. The search
    // relies on the owner being the one the record was added under.
    list.erase(std::find(list.begin(), list.end(), cached));
    return true;
}

RecordCache::RecordList RecordCache::RemoveAll(const RecordList& records) {
    RecordList removed;
    std::unordered_set<const Record*> gone;
    std::set<std::wstring, Utf16Less> owners;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (const auto& record : records) {
        if (!record) {
            continue;
        }
        const auto found = Locate(*record);
        if (found == Index.end()) {
            continue;
        }
        // This reference dies with the erase below, so the pointer is copied into the result
        // first; that copy also keeps the raw addresses in the set valid. Erasing at once means a
        // repeated argument no longer finds the same object: A, null, A, B gives A, B when no
        // other cached record equals A.
        const std::shared_ptr<Record>& cached = found->second.Cached;
        removed.push_back(cached);
        gone.insert(cached.get());
        owners.insert(cached->GetOwner());
        Index.erase(found);
    }
    for (const auto& owner : owners) {
        RecordList& list = Records[owner];
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [&](const auto& cached) { return gone.count(cached.get()) != 0; }),
            list.end());
    }
    return removed;
}

std::shared_ptr<Record> RecordCache::Find(const std::shared_ptr<Record>& record) const {
    if (record) {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        const auto found = Locate(*record);
        if (found != Index.end()) {
            return found->second.Cached;
        }
    }
    return std::make_shared<EmptyRecord>();
}

// The index key is made from the guid, so the entry has to leave under the old key before the guid
// changes and return under the new one. The match is by object: a record that merely equals a
// cached one gets its guid, and the index stays as it was.
void RecordCache::SetGuid(const std::shared_ptr<Record>& record, const std::wstring& guid) {
    if (!record) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(Lock);
    std::optional<IndexEntry> cached;
    const auto [first, last] = Index.equal_range(KeyOf(*record));
    for (auto at = first; at != last; ++at) {
        if (at->second.Cached == record) {
            cached = at->second;
            Index.erase(at);
            break;
        }
    }
    record->SetGuid(guid);
    if (cached) {
        // The entry returns with its old Order, because the record has not moved in its owner's
        // list.
        Index.emplace(KeyOf(*record), *cached);
    }
}

void RecordCache::Clear() {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Records.clear();
    Index.clear();
}

void RecordCache::RemoveOrphaned() {}

namespace {

// The streams taken so far, by address: an open table made once for the most there can be (at
// most half full), so taking a stream allocates nothing.
class TakenStreams {
public:
    explicit TakenStreams(std::size_t most) {
        // For 10 streams 22 slots are asked for and 32 made; for 7, 16 are enough. A free slot
        // therefore remains, which is what ends the probing in Take.
        while ((std::size_t{1} << bits_) < 2 * most + 2) {
            ++bits_;
        }
        slots_.assign(std::size_t{1} << bits_, nullptr);
    }
    // True the first time a stream is taken.
    bool Take(const RecordStream* stream) {
        const std::size_t mask = slots_.size() - 1;
        // The top bits_ bits of the product give an index below the table's size. As bits_ starts
        // at 4, the shift stays below 64.
        std::size_t at = static_cast<std::size_t>(
            (reinterpret_cast<std::uintptr_t>(stream) * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
        for (; slots_[at] != nullptr; at = (at + 1) & mask) {
            if (slots_[at] == stream) {
                return false;
            }
        }
        slots_[at] = stream;
        return true;
    }

private:
    unsigned bits_ = 4;
    std::vector<const RecordStream*> slots_;
};

}  // namespace

RecordCache::StreamList RecordCache::GetStreams(const RecordStreamFilter& filter,
                                                const std::shared_ptr<FriendCache>& friends) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    std::vector<const RecordList*> lists;
    if (!filter.Owner.empty()) {
        // A named owner is looked up without asking the friend cache, and an unknown one leaves
        // the result empty.
        if (const auto owner = Records.find(filter.Owner); owner != Records.end()) {
            lists.push_back(&owner->second);
        }
    } else {
        for (const auto& [owner, list] : Records) {
            if (!friends || friends->IsShown(owner)) {
                lists.push_back(&list);
            }
        }
    }
    // Each record yields at most one stream, so the sum of the list lengths bounds both the result
    // and the calls to Take.
    std::size_t most = 0;
    for (const RecordList* list : lists) {
        most += list->size();
    }
    StreamList streams;
    streams.reserve(most);
    TakenStreams taken(most);
    for (const RecordList* list : lists) {
        for (const auto& record : *list) {
            if (filter.Generation != 0 && filter.Generation != record->GetGeneration()) {
                continue;
            }
            auto stream = record->GetStream(filter.Type);
            // Emptiness is tested first so that a dropped stream's address is not recorded. A
            // recorded stream is kept alive by the result, so its address cannot be reused during
            // the loop.
            if (stream->IsEmpty() || !taken.Take(stream.get())) {
                continue;
            }
            streams.push_back(std::move(stream));
        }
    }
    return streams;
}

// The lists are copied but the records in them are shared with the cache.
RecordCache::OwnerMap RecordCache::CopyRecords() const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Records;
}

RecordCache::RecordList RecordCache::CopyRecordsOf(const std::wstring& owner) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Records.find(owner);
    return found == Records.end() ? RecordList() : found->second;
}

RecordCache::RecordList RecordCache::CopyRecordsOf(const std::wstring& owner,
                                                   std::size_t most) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Records.find(owner);
    if (found == Records.end()) {
        return {};
    }
    const RecordList& list = found->second;
    // The count is cut to the list's length: asking for 50 of 12 records gives 12.
    return RecordList(list.begin(),
                      list.begin() + static_cast<std::ptrdiff_t>(std::min(most, list.size())));
}

bool RecordCache::IsEmpty() const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Records.empty();
}

namespace {

// With 5 records of which 2 are pending, the result is 3 when pending ones are skipped and 5
// otherwise.
std::size_t CountOf(const RecordCache::RecordList& list, bool skipPending) {
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [&](const std::shared_ptr<Record>& record) {
            return !(skipPending && record->IsUploadPending());
        }));
}

}  // namespace

std::size_t RecordCache::CountRecords(const std::wstring& owner, bool skipPending) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Records.find(owner);
    return found == Records.end() ? 0 : CountOf(found->second, skipPending);
}

std::vector<std::pair<std::wstring, std::size_t>> RecordCache::CountRecordsByOwner(
    bool skipPending) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    std::vector<std::pair<std::wstring, std::size_t>> counts;
    counts.reserve(Records.size());
    for (const auto& [owner, list] : Records) {
        // Removing an owner's last record leaves an empty list in the map, which is passed over
        // here. An owner whose records are all pending is still listed, with 0.
        if (!list.empty()) {
            counts.emplace_back(owner, CountOf(list, skipPending));
        }
    }
    return counts;
}

// Stored keys and looked-up names must both go through this function. When two names share a key,
// the orphan sweep takes the file for a held one and keeps it.
std::uint64_t RecordCache::FileKey(const std::wstring& name) {
    return core::TextHash{}(name);
}

std::vector<std::uint64_t> RecordCache::LocalFileKeys() const {
    // The records are taken under the lock and their names made after it: the interface thread
    // does not wait while every name is made.
    RecordList held;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        held.reserve(Index.size());
        for (const auto& entry : Records) {
            // Copying the shared pointers keeps the records alive once the lock is released, even
            // if another thread removes them meanwhile.
            held.insert(held.end(), entry.second.begin(), entry.second.end());
        }
    }
    std::vector<std::uint64_t> keys;
    keys.reserve(held.size());
    for (const auto& record : held) {
        keys.push_back(FileKey(record->GetFileName()));
    }
    // Swapping with a temporary gives back the references and the buffer before the sort; clear
    // would keep the buffer.
    RecordList().swap(held);
    // The binary search in OrphanSweep needs this order; repeated keys do it no harm.
    std::sort(keys.begin(), keys.end());
    return keys;
}

RecordLocalCache::RecordLocalCache(const std::wstring& uid, std::wstring mediaFolder)
    : RecordCache(MakeSafeFileName(uid), std::move(mediaFolder)) {}

bool RecordLocalCache::Add(const std::shared_ptr<Record>& record) {
    // A record added again is already in the storage folder and shown: it is not written to,
    // as the interface thread may be reading its files' paths while a job adds it.
    if (record && record->GetFolder() != Path) {
        record->SetFolder(Path);
    }
    // The folder is set before this call, so a newly added record is already in its folder when
    // other threads can find it. A null record is turned away here.
    return RecordCache::Add(record);
}

}  // namespace Logic
