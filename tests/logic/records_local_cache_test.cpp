#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/text.h"
#include "logic/model/base_record.h"
#include "logic/store/friend_cache.h"
#include "logic/store/record_cache.h"
#include "tools/service/colliding_ids.h"

namespace {

using Logic::RecordStreamType;

// A filter that only carries its selection.
class Selection : public Logic::RecordStreamFilter {
public:
    using RecordStreamFilter::RecordStreamFilter;
    std::vector<std::shared_ptr<Logic::RecordStream>> GetRecords() override { return {}; }
};

std::shared_ptr<Logic::Record> CachedPhoto(const std::wstring& owner, const std::wstring& guid,
                                           int generation = 0, unsigned streams = 3) {
    auto record = std::make_shared<Logic::PhotoRecord>();
    record->SetOwner(owner);
    record->SetGuid(guid);
    record->SetGeneration(generation);
    for (const auto& [bit, type] :
         {std::pair{1U, &RecordStreamType::Original}, std::pair{2U, &RecordStreamType::Thumb}}) {
        if ((streams & bit) != 0) {
            auto stream = record->CreateStream(*type);
            record->AddStream(stream);
            stream->SetParent(record);
        }
    }
    return record;
}

std::vector<std::wstring> Guids(const std::vector<std::shared_ptr<Logic::RecordStream>>& streams) {
    std::vector<std::wstring> guids;
    for (const auto& stream : streams) {
        guids.push_back(stream->GetRecord()->GetGuid());
    }
    return guids;
}

TEST(RecordCache, PathJoinsRootAndName) {
    EXPECT_EQ(Logic::RecordLocalCache(L"acct", L"C:\\Users\\u\\Pictures\\Lumivale").GetPath(),
              L"C:/Users/u/Pictures/Lumivale/acct");
    EXPECT_EQ(Logic::RecordLocalCache(L"acct", L"/media/").GetPath(), L"/media/acct");
    EXPECT_EQ(Logic::RecordLocalCache(L"../up", L"/media").GetPath(), L"/media/.._up");
    EXPECT_EQ(Logic::RecordLocalCache(L"acct", L"").GetPath(), L"");
    EXPECT_EQ(Logic::RecordLocalCache(L"", L"/media").GetPath(), L"");
}

// A job adds a waiting photo the cache holds already while the interface thread reads where its
// files are: the record is left as it is (the thread checker sees no write), and a new record
// still takes the storage folder.
TEST(RecordCache, ACachedRecordAddedAgainIsNotWrittenTo) {
    Logic::RecordLocalCache cache(L"me", L"/media");
    auto record = CachedPhoto(L"me", L"/p/1");
    ASSERT_TRUE(cache.Add(record));
    std::atomic<bool> done{false};
    std::thread job([&] {
        for (int round = 0; round < 200; ++round) {
            EXPECT_FALSE(cache.Add(record));
        }
        done = true;
    });
    do {
        EXPECT_EQ(
            record->GetStream(RecordStreamType::Thumb)->GetLocalLink().rfind(L"/media/me/", 0), 0U);
    } while (!done);
    job.join();
    auto moved = CachedPhoto(L"me", L"/p/2");
    moved->SetFolder(L"/elsewhere");
    EXPECT_TRUE(cache.Add(moved));
    EXPECT_EQ(moved->GetFolder(), L"/media/me");
}

TEST(RecordCache, AddRemoveFindByRecordEquality) {
    Logic::RecordLocalCache cache(L"me", L"/media");
    auto record = CachedPhoto(L"me", L"/p/1");
    EXPECT_TRUE(cache.Add(record));
    EXPECT_EQ(record->GetFolder(), L"/media/me");

    auto twin = CachedPhoto(L"me", L"/p/1");
    twin->SetDescription(L"other title");
    EXPECT_FALSE(cache.Add(twin));
    EXPECT_EQ(twin->GetFolder(), L"/media/me");  // set all the same
    EXPECT_EQ(cache.Find(twin), record);

    const auto missing = cache.Find(CachedPhoto(L"me", L"/p/2"));
    EXPECT_TRUE(missing->IsEmpty());
    EXPECT_NE(missing, cache.Find(CachedPhoto(L"me", L"/p/2")));

    EXPECT_TRUE(cache.Remove(twin));
    EXPECT_FALSE(cache.Remove(twin));
    EXPECT_EQ(cache.CopyRecords().at(L"me").size(), 0U);  // the owner stays
    Selection mine(L"me", RecordStreamType::Original, 0);
    EXPECT_TRUE(cache.GetStreams(mine, nullptr).empty());
}

// The cache finds records through an index of owner and guid: each key part still tells records
// apart (a guid that is a prefix of another, the same guid of two owners or galleries), removal
// from the middle keeps the order of the rest, and a cleared cache takes the records again.
TEST(RecordCache, EveryPartOfTheKeyTellsRecordsApart) {
    Logic::RecordCache cache(L"me", L"/media");
    const auto in_gallery = [](std::wstring owner, std::wstring guid, std::wstring glid) {
        auto record = CachedPhoto(owner, guid);
        record->SetGlid(glid);
        return record;
    };
    const std::shared_ptr<Logic::Record> held[] = {
        CachedPhoto(L"me", L"/p/1"),       CachedPhoto(L"me", L"/p/10"),
        CachedPhoto(L"me", L"/p/"),        CachedPhoto(L"you", L"/p/1"),
        in_gallery(L"me", L"/p/1", L"g1"), in_gallery(L"me", L"/p/1", L"g2"),
        CachedPhoto(L"me", L"/P/1"),       CachedPhoto(L"me", L""),
    };
    for (const auto& record : held) {
        EXPECT_TRUE(cache.Add(record)) << core::wide_to_utf8(record->GetGuid());
    }
    for (const auto& record : held) {
        auto twin = CachedPhoto(record->GetOwner(), record->GetGuid());
        twin->SetGlid(record->GetGlid());
        EXPECT_FALSE(cache.Add(twin));
        EXPECT_EQ(cache.Find(twin), record);
    }
    EXPECT_TRUE(cache.Find(CachedPhoto(L"me", L"/p/2"))->IsEmpty());
    EXPECT_TRUE(cache.Find(in_gallery(L"you", L"/p/1", L"g1"))->IsEmpty());

    EXPECT_TRUE(cache.Remove(CachedPhoto(L"me", L"/p/10")));
    const std::vector<std::shared_ptr<Logic::Record>> rest = {held[0], held[2], held[4],
                                                              held[5], held[6], held[7]};
    EXPECT_EQ(cache.CopyRecordsOf(L"me"), rest);
    EXPECT_TRUE(cache.CopyRecordsOf(L"nobody").empty());
    // The first records of a list, as many as there are at most.
    EXPECT_EQ(cache.CopyRecordsOf(L"me", 2), (Logic::RecordCache::RecordList{held[0], held[2]}));
    EXPECT_EQ(cache.CopyRecordsOf(L"me", 100), rest);
    EXPECT_TRUE(cache.CopyRecordsOf(L"me", 0).empty());
    EXPECT_TRUE(cache.CopyRecordsOf(L"nobody", 3).empty());
    EXPECT_TRUE(cache.Find(held[1])->IsEmpty());
    EXPECT_EQ(cache.Find(CachedPhoto(L"you", L"/p/1")), held[3]);

    cache.Clear();
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_TRUE(cache.Find(held[0])->IsEmpty());
    EXPECT_TRUE(cache.Add(held[0]));
    EXPECT_FALSE(cache.IsEmpty());
}

// A record given its service guid is found by that one and no longer by its local one; when the
// cache already held a record of that guid, the earlier of the two in the list answers.
TEST(RecordCache, ARecordGivenAnotherGuidIsFoundByIt) {
    Logic::RecordCache cache(L"me", L"/media");
    auto waiting = CachedPhoto(L"me", L"local-1");
    auto listed = CachedPhoto(L"me", L"/p/1");
    ASSERT_TRUE(cache.Add(waiting));
    cache.SetGuid(waiting, L"/p/2");
    EXPECT_TRUE(cache.Find(CachedPhoto(L"me", L"local-1"))->IsEmpty());
    EXPECT_EQ(cache.Find(CachedPhoto(L"me", L"/p/2")), waiting);
    EXPECT_FALSE(cache.Add(CachedPhoto(L"me", L"/p/2")));

    ASSERT_TRUE(cache.Add(listed));
    cache.SetGuid(listed, L"/p/2");
    EXPECT_EQ(cache.Find(CachedPhoto(L"me", L"/p/2")), waiting);
    EXPECT_TRUE(cache.Remove(CachedPhoto(L"me", L"/p/2")));
    EXPECT_EQ(cache.Find(CachedPhoto(L"me", L"/p/2")), listed);
    // A record the cache does not hold just takes the guid.
    auto stranger = CachedPhoto(L"me", L"local-2");
    cache.SetGuid(stranger, L"/p/3");
    EXPECT_EQ(stranger->GetGuid(), L"/p/3");
    EXPECT_TRUE(cache.Find(stranger)->IsEmpty());
}

// Several records removed at once leave the cache as removing them one after another does: the
// rest in order, every owner's list, the records found by the arguments (an equal copy, an
// argument twice, one not held, the two records that share a guid) answered in the arguments'
// order.
TEST(RecordCache, RemoveAllIsRemoveRecordAfterRecord) {
    const auto fill = [](Logic::RecordCache& cache) {
        std::vector<std::shared_ptr<Logic::Record>> held;
        for (const wchar_t* owner : {L"me", L"you"}) {
            for (int n = 0; n < 6; ++n) {
                held.push_back(CachedPhoto(owner, L"/p/" + std::to_wstring(n)));
                EXPECT_TRUE(cache.Add(held.back()));
            }
        }
        cache.SetGuid(held[4], L"/p/1");  // two of "me" share "/p/1" now; held[1] came first
        return held;
    };
    Logic::RecordCache batch(L"me", L"/media");
    Logic::RecordCache single(L"me", L"/media");
    const auto held = fill(batch);
    const auto twins = fill(single);
    const auto arguments = [](const std::vector<std::shared_ptr<Logic::Record>>& records) {
        return std::vector<std::shared_ptr<Logic::Record>>{CachedPhoto(L"me", L"/p/1"),
                                                           records[11],
                                                           CachedPhoto(L"me", L"/p/1"),
                                                           records[0],
                                                           records[0],
                                                           CachedPhoto(L"me", L"/p/9"),
                                                           records[7],
                                                           nullptr};
    };
    const auto removed = batch.RemoveAll(arguments(held));
    for (const auto& record : arguments(twins)) {
        single.Remove(record);
    }
    const std::vector<std::shared_ptr<Logic::Record>> expected = {held[1], held[11], held[4],
                                                                  held[0], held[7]};
    EXPECT_EQ(removed, expected);
    const auto guidsOf = [](const std::vector<std::shared_ptr<Logic::Record>>& records) {
        std::vector<std::wstring> guids;
        for (const auto& record : records) {
            guids.push_back(record->GetGuid());
        }
        return guids;
    };
    for (const wchar_t* owner : {L"me", L"you"}) {
        EXPECT_EQ(guidsOf(batch.CopyRecordsOf(owner)), guidsOf(single.CopyRecordsOf(owner)));
    }
    EXPECT_EQ(batch.CopyRecordsOf(L"me"),
              (std::vector<std::shared_ptr<Logic::Record>>{held[2], held[3], held[5]}));
    EXPECT_TRUE(batch.Find(CachedPhoto(L"me", L"/p/1"))->IsEmpty());
    EXPECT_EQ(batch.Find(CachedPhoto(L"you", L"/p/0")), held[6]);
    EXPECT_TRUE(batch.RemoveAll({}).empty());
}

// Many records of one owner sharing a long guid prefix, added and partly removed: each is found,
// and the list keeps its order.
TEST(RecordCache, ManyRecordsOfOneOwner) {
    Logic::RecordCache cache(L"me", L"/media");
    const std::wstring prefix = L"/me@example.org/2026-01-01/photo/" + std::wstring(200, L'x');
    std::vector<std::shared_ptr<Logic::Record>> kept;
    for (int n = 0; n < 20000; ++n) {
        auto record = CachedPhoto(L"me", prefix + std::to_wstring(n));
        ASSERT_TRUE(cache.Add(record));
        if (n % 1000 != 7) {
            kept.push_back(record);
        }
    }
    for (int n = 7; n < 20000; n += 1000) {
        ASSERT_TRUE(cache.Remove(CachedPhoto(L"me", prefix + std::to_wstring(n))));
    }
    EXPECT_EQ(cache.CopyRecordsOf(L"me"), kept);
    const auto streams = cache.GetStreams(Selection(L"me", RecordStreamType::Original, 0), nullptr);
    ASSERT_EQ(streams.size(), kept.size()) << "every record's stream, each once";
    for (std::size_t at = 0; at < kept.size(); at += 997) {
        EXPECT_EQ(streams[at], kept[at]->GetStream(RecordStreamType::Original)) << at;
    }
    for (int n = 0; n < 20000; n += 97) {
        const auto found = cache.Find(CachedPhoto(L"me", prefix + std::to_wstring(n)));
        EXPECT_EQ(found->IsEmpty(), n % 1000 == 7) << n;
    }
    EXPECT_FALSE(cache.Add(CachedPhoto(L"me", prefix + L"0")));
}

// A photo record whose guid reads are counted: the index reads a guid to place a record and to
// compare it with each record of the same hash value.
class GuidCountedPhoto : public Logic::PhotoRecord {
public:
    explicit GuidCountedPhoto(std::size_t* reads) : Reads(reads) {}
    std::wstring GetGuid() const override {
        ++*Reads;
        return PhotoRecord::GetGuid();
    }

private:
    std::size_t* Reads;
};

// Guids chosen to share one value of the C++ library's fixed-seed text hash (the load service's
// hostile photo ids) are spread by the index: adding them, finding each and finding as many that
// are not there cost a few guid reads a record, where one hash value for all would compare each
// with every earlier one.
TEST(RecordCache, GuidsCollidingUnderTheLibrarysHashCostAFewReadsEach) {
    constexpr std::size_t kIds = 256;
    const auto ids = lumivale::service::shaped_ids(L"/friend@lumivale.test/photo/", kIds,
                                                   lumivale::service::IdShape::colliding);
    ASSERT_EQ(ids.size(), kIds);
    std::size_t reads = 0;
    const auto counted = [&](const std::wstring& guid) {
        auto record = std::make_shared<GuidCountedPhoto>(&reads);
        record->SetOwner(L"friend@lumivale.test");
        record->SetGuid(guid);
        return record;
    };
    Logic::RecordCache cache(L"me", L"/media");
    for (std::size_t at = 0; at < kIds; at += 2) {
        ASSERT_TRUE(cache.Add(counted(ids[at])));
    }
    for (std::size_t at = 0; at < kIds; ++at) {
        ASSERT_EQ(cache.Find(counted(ids[at]))->IsEmpty(), at % 2 == 1) << at;
    }
    EXPECT_LE(reads, 8 * kIds);
    EXPECT_EQ(cache.CopyRecordsOf(L"friend@lumivale.test").size(), kIds / 2);
}

TEST(RecordCache, StreamsFollowTheFilter) {
    Logic::RecordLocalCache cache(L"me", L"/media");
    auto friends = std::make_shared<Logic::FriendCache>();
    Logic::Friend hidden(L"hidden@example.com", 1);
    hidden.IsShown = false;
    friends->Add(hidden);
    friends->Add(Logic::Friend(L"shown@example.com", 1));

    auto twoThumbs = CachedPhoto(L"me", L"/p/m2", 0, 2);
    twoThumbs->AddStream(twoThumbs->CreateStream(RecordStreamType::Thumb));
    for (const auto& record :
         {CachedPhoto(L"me", L"/p/m1"), CachedPhoto(L"hidden@example.com", L"/p/h1"),
          CachedPhoto(L"shown@example.com", L"/p/s1", 5), CachedPhoto(L"Sea", L"/p/g1"),
          CachedPhoto(L"Sea", L"/p/icon", 0, 2), twoThumbs}) {
        cache.Add(record);
    }

    const struct {
        const wchar_t* owner;
        const RecordStreamType* type;
        int generation;
        std::vector<std::wstring> guids;
    } cases[] = {
        {L"", &RecordStreamType::Original, 0, {L"/p/g1", L"/p/m1", L"/p/s1"}},
        {L"", &RecordStreamType::Original, 5, {L"/p/s1"}},
        {L"", &RecordStreamType::Thumb, 0, {L"/p/g1", L"/p/icon", L"/p/m1", L"/p/m2", L"/p/s1"}},
        {L"hidden@example.com", &RecordStreamType::Original, 0, {L"/p/h1"}},
        {L"nobody", &RecordStreamType::Original, 0, {}},
        {L"Sea", &RecordStreamType::Original, 0, {L"/p/g1"}},
    };
    for (const auto& c : cases) {
        Selection filter(c.owner, *c.type, c.generation);
        EXPECT_EQ(Guids(cache.GetStreams(filter, friends)), c.guids)
            << core::wide_to_utf8(c.owner) << " " << c.generation;
    }
    const auto thumbs = cache.GetStreams(Selection(L"me", RecordStreamType::Thumb, 0), friends);
    ASSERT_EQ(thumbs.size(), 2U);
    EXPECT_EQ(thumbs[1], twoThumbs->GetStreamAt(0));  // only the first of its two thumbs
}

TEST(RecordCache, OwnersComeInTheOrderOfTheirUtf16CodeUnits) {
    Logic::RecordLocalCache cache(L"me", L"/media");
    for (const wchar_t* owner : {L"\uFF21 gallery", L"\U0001F5BC gallery", L"me"}) {
        cache.Add(CachedPhoto(owner, std::wstring(L"/p/") + owner));
    }
    const auto friends = std::make_shared<Logic::FriendCache>();
    EXPECT_EQ(
        Guids(cache.GetStreams(Selection(L"", RecordStreamType::Original, 0), friends)),
        (std::vector<std::wstring>{L"/p/me", L"/p/\U0001F5BC gallery", L"/p/\uFF21 gallery"}));
    std::vector<std::wstring> owners;
    for (const auto& entry : cache.CopyRecords()) {
        owners.push_back(entry.first);
    }
    EXPECT_EQ(owners, (std::vector<std::wstring>{L"me", L"\U0001F5BC gallery", L"\uFF21 gallery"}));
}

// Each owner with records beside what CountRecords gives for it, pending uploads left out when
// asked; an owner whose records all went is not named.
TEST(RecordCache, CountsTheRecordsOfEveryOwnerAtOnce) {
    Logic::RecordLocalCache cache(L"me", L"/media");
    for (int n = 0; n < 3; ++n) {
        auto record = CachedPhoto(L"me", L"/p/me" + std::to_wstring(n));
        record->SetUploadPending(n == 0);
        cache.Add(record);
    }
    cache.Add(CachedPhoto(L"bob", L"/p/bob"));
    cache.Add(CachedPhoto(L"gone", L"/p/gone"));
    cache.Remove(CachedPhoto(L"gone", L"/p/gone"));
    using Counts = std::vector<std::pair<std::wstring, std::size_t>>;
    EXPECT_EQ(cache.CountRecordsByOwner(false), (Counts{{L"bob", 1}, {L"me", 3}}));
    EXPECT_EQ(cache.CountRecordsByOwner(true), (Counts{{L"bob", 1}, {L"me", 2}}));
    EXPECT_EQ(cache.CountRecords(L"me", true), 2U);
}

TEST(RecordCache, SameStreamObjectOnceDistinctObjectsBoth) {
    Logic::RecordCache cache(L"me", L"/media");
    auto first = CachedPhoto(L"me", L"/p/1");
    auto second = std::make_shared<Logic::PhotoRecord>();
    second->SetOwner(L"me");
    second->SetGuid(L"/p/2");
    second->AddStream(first->GetStream(RecordStreamType::Original));  // the very same object
    cache.Add(first);
    cache.Add(second);
    EXPECT_EQ(cache.GetStreams(Selection(L"me", RecordStreamType::Original, 0), nullptr).size(),
              1U);

    auto twin = CachedPhoto(L"me", L"/p/3");
    cache.Add(twin);
    EXPECT_EQ(cache.GetStreams(Selection(L"me", RecordStreamType::Original, 0), nullptr).size(),
              2U);
}

}  // namespace
