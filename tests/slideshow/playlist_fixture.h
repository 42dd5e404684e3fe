#pragma once
// Test helpers for the playlist: photo records of given owners, a filter over a fixed list of
// records and a playlist holder that names the account's login.
#include <memory>
#include <string>
#include <vector>

#include "logic/model/base_record.h"
#include "logic/model/base_record_stream.h"
#include "logic/model/record_stream_filter.h"
#include "logic/slideshow/playlist.h"

namespace testsupport {

inline const std::wstring kMe = L"me@example.com";
inline const std::wstring kFriend = L"friend@example.com";

inline std::shared_ptr<Logic::PhotoRecord> MakePhoto(const std::wstring& owner,
                                                     const std::wstring& guid) {
    auto record = std::make_shared<Logic::PhotoRecord>();
    record->SetOwner(owner);
    record->SetGuid(guid);
    record->SetFolder(L"/store/" + owner);
    for (const auto* type : {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
        auto stream = record->CreateStream(*type);
        record->AddStream(stream);
        stream->SetParent(record);
    }
    return record;
}

class ListFilter : public Logic::RecordStreamFilter {
public:
    ListFilter(std::wstring owner, std::vector<std::shared_ptr<Logic::Record>> records)
        : RecordStreamFilter(std::move(owner), Logic::RecordStreamType::Original, 0),
          Records(std::move(records)) {}
    std::vector<std::shared_ptr<Logic::RecordStream>> GetRecords() override {
        std::vector<std::shared_ptr<Logic::RecordStream>> streams;
        for (const auto& record : Records) {
            if (Owner.empty() || record->IsOwnedBy(Owner)) {
                streams.push_back(record->GetStream(Type));
            }
        }
        return streams;
    }
    std::vector<std::shared_ptr<Logic::Record>> Records;
};

class Holder : public Logic::IPlaylistOwner {
public:
    explicit Holder(std::wstring uid = kMe) : Uid(std::move(uid)) {}
    std::wstring GetOwnerUid() const override { return Uid; }
    std::wstring Uid;
};

// Records "<owner>/<n>" for n in [first, first + count).
inline std::vector<std::shared_ptr<Logic::Record>> MakePhotos(const std::wstring& owner, int count,
                                                              int first = 0) {
    std::vector<std::shared_ptr<Logic::Record>> records;
    for (int i = first; i < first + count; ++i) {
        records.push_back(MakePhoto(owner, L"/" + owner + L"/" + std::to_wstring(i)));
    }
    return records;
}

}  // namespace testsupport
