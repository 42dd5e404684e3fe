/*
 * Builds photo records in memory and hands them to a playlist through a filter that reads its own
 * vector on each call. MakePhotos makes the records, ListFilter turns them into the streams a
 * playlist holds as items, and GuidsOf gives their guids for comparison. The holder supplies the
 * owner uid. The removal table is crossed with both play orders and both kinds of current photo,
 * so one loop in a test covers each combination.
 */
#pragma once
// Test helpers for the playlist: photo records of given owners, a filter over a fixed list of
// records, a playlist holder that names the account's login, and the table of batch removals.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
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
        // The tests go from a playlist item back to its record with GetParent, which relies on
        // this link.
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
            // An empty Owner lets each record through; otherwise only the records of that owner
            // are listed, in the order of the vector.
            if (Owner.empty() || record->IsOwnedBy(Owner)) {
                streams.push_back(record->GetStream(Type));
            }
        }
        return streams;
    }
    // Read again at each GetRecords call, so a test can add a record after construction and before
    // setting the filter.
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
    // The number ends the guid, so two calls for one owner need ranges that don't overlap to keep
    // guids distinct.
    for (int i = first; i < first + count; ++i) {
        records.push_back(MakePhoto(owner, L"/" + owner + L"/" + std::to_wstring(i)));
    }
    return records;
}

// The removals the batch-removal tests run over nine records: which indices each one removes.
inline constexpr int kRemovalRecords = 9;
struct RemovalCase {
    const char* name;
    std::function<bool(int)> removes;
};
// Over indices 0 to 8, "every other one" removes 1, 3, 5 and 7, and "all but one" keeps only 5.
// "none" and "all" leave no removed or no kept photo to stand on.
inline const RemovalCase kRemovalCases[] = {
    {"none", [](int) { return false; }},
    {"the first", [](int at) { return at == 0; }},
    {"the last", [](int at) { return at == kRemovalRecords - 1; }},
    {"every other one", [](int at) { return at % 2 == 1; }},
    {"all but one", [](int at) { return at != 5; }},
    {"all", [](int) { return true; }},
};

// Each removal with the view in either order (0 ordered, 1 random), on a removed or a kept photo.
struct RemovalRun {
    int order;
    bool onRemoved;
    // A reference into kRemovalCases, which lives as long as the program; a run built from a
    // temporary case would dangle.
    const RemovalCase& removal;
    std::string name;
};
// Gives 2 orders x 2 positions x 6 removals = 24 runs, each with a name that tells a failing one
// apart.
inline std::vector<RemovalRun> RemovalRuns() {
    std::vector<RemovalRun> runs;
    for (const int order : {0, 1}) {
        for (const bool onRemoved : {true, false}) {
            for (const auto& removal : kRemovalCases) {
                runs.push_back({order, onRemoved, removal,
                                std::string(order == 0 ? "ordered, " : "random, ") +
                                    (onRemoved ? "on a removed photo, " : "on a kept photo, ") +
                                    removal.name});
            }
        }
    }
    return runs;
}

inline std::vector<std::string> GuidsOf(
    const std::vector<std::shared_ptr<Logic::Record>>& records) {
    std::vector<std::string> guids;
    for (const auto& record : records) {
        guids.push_back(core::wide_to_utf8(record->GetGuid()));
    }
    return guids;
}

}  // namespace testsupport
