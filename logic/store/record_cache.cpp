#include "logic/store/record_cache.h"

#include <algorithm>
#include <unordered_set>

#include "logic/store/friend_cache.h"
#include "logic/model/base_record.h"
#include "logic/model/path_rules.h"

namespace Logic {

namespace {

RecordCache::RecordList::const_iterator FindEqual(const RecordCache::RecordList& list,
                                                  const Record& record) {
    return std::find_if(list.begin(), list.end(),
                        [&](const std::shared_ptr<Record>& cached) { return *cached == record; });
}

}  // namespace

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

bool RecordCache::Add(const std::shared_ptr<Record>& record) {
    if (!record) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(Lock);
    RecordList& list = Records[record->GetOwner()];
    if (FindEqual(list, *record) != list.end()) {
        return false;
    }
    list.push_back(record);
    return true;
}

bool RecordCache::Remove(const std::shared_ptr<Record>& record) {
    if (!record) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto owner = Records.find(record->GetOwner());
    if (owner == Records.end()) {
        return false;
    }
    const auto found = FindEqual(owner->second, *record);
    if (found == owner->second.end()) {
        return false;
    }
    owner->second.erase(found);
    return true;
}

std::shared_ptr<Record> RecordCache::Find(const std::shared_ptr<Record>& record) const {
    if (record) {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        const auto owner = Records.find(record->GetOwner());
        if (owner != Records.end()) {
            const auto found = FindEqual(owner->second, *record);
            if (found != owner->second.end()) {
                return *found;
            }
        }
    }
    return std::make_shared<EmptyRecord>();
}

void RecordCache::Clear() {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Records.clear();
}

void RecordCache::RemoveOrphaned() {}

RecordCache::StreamList RecordCache::GetStreams(const RecordStreamFilter& filter,
                                                const std::shared_ptr<FriendCache>& friends) const {
    StreamList streams;
    std::unordered_set<const RecordStream*> taken;
    const auto collect = [&](const RecordList& list) {
        for (const auto& record : list) {
            if (filter.Generation != 0 && filter.Generation != record->GetGeneration()) {
                continue;
            }
            auto stream = record->GetStream(filter.Type);
            if (stream->IsEmpty() || !taken.insert(stream.get()).second) {
                continue;
            }
            streams.push_back(std::move(stream));
        }
    };
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!filter.Owner.empty()) {
        const auto owner = Records.find(filter.Owner);
        if (owner != Records.end()) {
            collect(owner->second);
        }
        return streams;
    }
    for (const auto& [owner, list] : Records) {
        if (!friends || friends->IsShown(owner)) {
            collect(list);
        }
    }
    return streams;
}

RecordCache::OwnerMap RecordCache::CopyRecords() const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Records;
}

std::size_t RecordCache::CountRecords(const std::wstring& owner, bool skipPending) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Records.find(owner);
    if (found == Records.end()) {
        return 0;
    }
    return static_cast<std::size_t>(std::count_if(
        found->second.begin(), found->second.end(), [&](const std::shared_ptr<Record>& record) {
            return !(skipPending && record->IsUploadPending());
        }));
}

std::vector<std::wstring> RecordCache::CollectLocalLinks() const {
    std::vector<std::wstring> links;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (const auto& entry : Records) {
        for (const auto& record : entry.second) {
            links.push_back(record->GetStream(RecordStreamType::Original)->GetLocalLink());
            links.push_back(record->GetStream(RecordStreamType::Thumb)->GetLocalLink());
        }
    }
    return links;
}

RecordLocalCache::RecordLocalCache(const std::wstring& uid, std::wstring mediaFolder)
    : RecordCache(MakeSafeFileName(uid), std::move(mediaFolder)) {}

bool RecordLocalCache::Add(const std::shared_ptr<Record>& record) {
    if (record) {
        record->SetFolder(Path);
    }
    return RecordCache::Add(record);
}

}  // namespace Logic
