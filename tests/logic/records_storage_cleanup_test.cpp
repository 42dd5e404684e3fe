// The storage folder's clean-up: only files known to be nobody's go, with other programs writing
// into the same store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/db/database.h"
#include "core/text.h"
#include "logic/model/base_record.h"
#include "logic/store/record_cache.h"
#include "tests/logic/records_database_fixture.h"

namespace {

namespace fs = std::filesystem;
using Logic::RecordStreamType;
using Now = fs::file_time_type;

// A record of the account with both kinds of file, placed in its storage folder.
std::shared_ptr<Logic::Record> Photo(const std::wstring& owner, const std::wstring& guid,
                                     const std::wstring& storage, bool pending) {
    auto record = std::make_shared<Logic::PhotoRecord>();
    record->SetOwner(owner);
    record->SetGuid(guid);
    record->SetAttribute(L"original.name", L"Beach.JPG");
    record->SetUploadPending(pending);
    record->SetFolder(storage);
    for (const auto* type : {&RecordStreamType::Original, &RecordStreamType::Thumb}) {
        auto stream = record->CreateStream(*type);
        record->AddStream(stream);
        stream->SetParent(record);
    }
    return record;
}

class StorageCleanUp : public lumivale_test::CacheDatabase {
protected:
    fs::path Storage() const { return root_ / "media/me@example.com"; }
    std::wstring StorageText() const { return core::from_path(Storage()); }
    // A file written `age` before now.
    void Touch(const std::string& relative, std::chrono::minutes age = std::chrono::hours(2)) {
        const auto path = Storage() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        fs::last_write_time(path, Now::clock::now() - age);
    }
    bool Exists(const std::string& relative) const {
        return fs::exists(fs::symlink_status(Storage() / relative));
    }
    std::unique_ptr<Logic::RecordLocalCache> Cache() const {
        return std::make_unique<Logic::RecordLocalCache>(Uid, Media());
    }
};

TEST_F(StorageCleanUp, RemovesOnlyOldFilesThatNoRecordAnywhereNames) {
    const auto store = Open();
    auto cache = Cache();
    // Another program's upload on the same store: its trace and its copies, none of it in this
    // program's memory; and a record this program holds in memory only.
    Logic::CacheDB other(Uid, Media());
    ASSERT_TRUE(other.SaveRecords({Photo(Uid, L"/me/d/photo/waiting", StorageText(), true),
                                   Photo(Uid, L"/me/d/photo/stored", StorageText(), false)}));
    cache->Add(Photo(Uid, L"/p/cached", L"", false));
    const struct {
        const char* file;
        std::chrono::minutes age;
        bool kept;
    } cases[] = {
        {"original/waiting.JPG", std::chrono::hours(3), true},
        {"thumb/waiting.JPG", std::chrono::hours(3), true},
        {"original/stored.JPG", std::chrono::hours(3), true},
        {"original/cached.JPG", std::chrono::hours(3), true},
        // Copies whose record is still being written, by this program or another.
        {"original/fresh.jpg", std::chrono::minutes(1), true},
        {"thumb/fresh.jpg", std::chrono::minutes(59), true},
        {"original/orphan.jpg", std::chrono::minutes(61), false},
        {"thumb/ORPHAN.JPG", std::chrono::hours(30), false},
        // Not photo files, or not in a photo folder.
        {"original/note.png", std::chrono::hours(3), true},
        {"original/noext", std::chrono::hours(3), true},
        {"metadata/old.jpg", std::chrono::hours(3), true},
        {"backup/old.jpg", std::chrono::hours(3), true},
        {"loose.jpg", std::chrono::hours(3), true},
    };
    for (const auto& c : cases) {
        Touch(c.file, c.age);
    }
    fs::create_directories(Storage() / "original/sub.jpg");

    lumivale_test::LogCapture log;
    cache->RemoveOrphaned(store.get(), Now::clock::now());

    for (const auto& c : cases) {
        EXPECT_EQ(Exists(c.file), c.kept) << c.file;
    }
    EXPECT_TRUE(Exists("original/sub.jpg"));
    EXPECT_TRUE(
        log.HasLine(4, L"RemoveOrphaned: # Directory Expired: '" + StorageText() + L"/metadata'."));
    EXPECT_TRUE(
        log.HasLine(4, L"RemoveOrphaned: # Directory Expired: '" + StorageText() + L"/backup'."));
    EXPECT_TRUE(log.HasLine(
        4, L"RemoveOrphaned: #  File Expired: " + StorageText() + L"/original/orphan.jpg."));

    // The waiting upload finished and its trace went: its copies are nobody's now.
    ASSERT_TRUE(other.RemoveRecord(Photo(Uid, L"/me/d/photo/waiting", StorageText(), true)));
    cache->RemoveOrphaned(store.get(), Now::clock::now());
    EXPECT_FALSE(Exists("original/waiting.JPG"));
    EXPECT_TRUE(Exists("original/stored.JPG"));
}

// The store is asked about each file by its name: every shape of guid finds its row, those whose
// last part was made safe ("_" for "\\", a control character, "." or "..") and those named whole
// among them, and a name that differs in a character or the extension's case finds none.
TEST_F(StorageCleanUp, EveryShapeOfGuidKeepsItsFilesAndNoOther) {
    const auto store = Open();
    Logic::CacheDB other(Uid, Media());
    const struct {
        const wchar_t* guid;
        const wchar_t* original;  // the original name, or nullptr for none
        const char* file;         // what it is stored as
    } rows[] = {
        {L"/me/d/photo/plain", L"Beach.JPG", "plain.JPG"},
        {L"/me/d/photo/with_underscore", L"a.jpg", "with_underscore.jpg"},
        {L"/me/d/photo/back\\slash", nullptr, "back_slash.jpg"},
        {L"/me/d/photo/\x01"
         L"control",
         L"a.jpg", "_control.jpg"},
        {L"/me/d/photo/\u0085next", L"a.jpg", "_next.jpg"},
        {L"/me/d/photo/\u007f"
         L"del",
         L"a.jpg", "_del.jpg"},
        {L"/me/d/photo/_lead", L"a.jpg", "_lead.jpg"},
        {L"/me/d/photo/.", L"a.jpg", "_.jpg"},
        {L"/me/d/photo/..", L"a.jpg", "__.jpg"},
        {L"no-slash", L"a.jpg", "no-slash.jpg"},
        {L"ends/in/", L"a.jpg", "ends_in_.jpg"},
        {L"/me/d/photo/caf\u00e9\u0085", L"a.jpg", "caf\xc3\xa9_.jpg"},
        // The same last part under two owners' guids.
        {L"/friend/d/photo/twice", L"a.jpg", "twice.jpg"},
        {L"/me/d/photo/twice", L"b.jpg", "twice.jpg"},
    };
    const char* const orphans[] = {
        "plain.jpg", "with_underscorE.jpg", "back_slasH.jpg", "_controL.jpg",  "_.JPG",
        "___.jpg",   "no-slash_.jpg",       "ends_in.jpg",    "ends_in__.jpg", "caf\xc3\xa9.jpg",
        "_wice.jpg", "twice.jpg.jpg",       "_.jpg.part.jpg",
    };
    std::vector<std::shared_ptr<Logic::Record>> records;
    for (const auto& row : rows) {
        auto record = std::make_shared<Logic::PhotoRecord>();
        record->SetOwner(Uid);
        record->SetGuid(row.guid);
        if (row.original != nullptr) {
            record->SetAttribute(L"original.name", row.original);
        }
        records.push_back(record);
        Touch(std::string("original/") + row.file);
        Touch(std::string("thumb/") + row.file);
    }
    ASSERT_TRUE(other.SaveRecords(records));
    for (const char* orphan : orphans) {
        Touch(std::string("original/") + orphan);
    }

    Cache()->RemoveOrphaned(store.get(), Now::clock::now());
    for (const auto& row : rows) {
        EXPECT_TRUE(Exists(std::string("original/") + row.file)) << row.file;
        EXPECT_TRUE(Exists(std::string("thumb/") + row.file)) << row.file;
    }
    for (const char* orphan : orphans) {
        EXPECT_FALSE(Exists(std::string("original/") + orphan)) << orphan;
    }
}

// A record this program holds whose file name, asked for when the clean-up looks at the records
// held here (once the store named no row for a file, before the file is deleted), runs `asked`.
class AskedRecord : public Logic::PhotoRecord {
public:
    std::wstring GetFileName() const override {
        if (asked) {
            std::exchange(asked, nullptr)();
        }
        return PhotoRecord::GetFileName();
    }
    mutable std::function<void()> asked;
};

// A record that another program stores while the clean-up runs keeps its file: the clean-up asks
// the store again for the files it is about to delete, inside a write transaction that waits for
// that program's. The other program is held mid-way through storing a record of the orphan
// through the whole clean-up, and then until the moment between the look-up and the deletion.
TEST_F(StorageCleanUp, ARecordStoredDuringTheRemovalKeepsItsFile) {
    const auto store = Open(std::chrono::milliseconds(50));
    ASSERT_TRUE(store->IsValid());
    const auto storeOne = [&](core::db::database& writer, const std::string& name) {
        writer.execute("BEGIN IMMEDIATE");
        writer.execute(
            ("INSERT INTO user_records (record_mime_type_id, record_user_id, record_guid) VALUES "
             "(1, 1, '/me/d/photo/" +
             name + "');")
                .c_str());
    };
    Touch("original/orphan.jpg");
    Touch("original/lost.jpg");
    lumivale_test::LogCapture log;
    {
        core::db::database writer(File().c_str());
        storeOne(writer, "orphan");
        Cache()->RemoveOrphaned(store.get(), Now::clock::now());
        EXPECT_TRUE(Exists("original/orphan.jpg"));
        EXPECT_TRUE(Exists("original/lost.jpg"));
        EXPECT_TRUE(log.HasLine(2,
                                L"RemoveOrphaned: the photo store could not be read, so no "
                                L"file is removed."));
        writer.execute("COMMIT");
    }
    Cache()->RemoveOrphaned(store.get(), Now::clock::now());
    EXPECT_TRUE(Exists("original/orphan.jpg"));
    EXPECT_FALSE(Exists("original/lost.jpg"));

    Touch("original/late.jpg");
    Touch("original/lost.jpg");
    core::db::database writer(File().c_str());
    storeOne(writer, "late");
    auto cache = Cache();
    auto held = std::make_shared<AskedRecord>();
    held->SetOwner(Uid);
    held->SetGuid(L"/me/d/photo/held");
    held->asked = [&] { writer.execute("COMMIT"); };
    cache->Add(held);
    cache->RemoveOrphaned(store.get(), Now::clock::now());
    EXPECT_EQ(held->asked, nullptr) << "the held records were not looked at";
    EXPECT_TRUE(Exists("original/late.jpg"));
    EXPECT_FALSE(Exists("original/lost.jpg"));
}

// The files that downloads write before a photo file takes their name go when no program holds
// them (a download cut short by a kill), at once and without a store to read; those a running
// download holds, the photo files and every other name stay.
TEST_F(StorageCleanUp, RemovesTheFilesOfDownloadsThatNoProgramHolds) {
    const struct {
        const char* file;
        bool held;
        bool kept;
    } cases[] = {
        {"original/a.JPG.part-0000beef-3", false, false},
        {"thumb/.a.JPG.part-0000beef-4.7c9e6679-7425-40de-944b-e07fc1f90ae7.part", false, false},
        {"thumb/.7c9e6679-7425-40de-944b-e07fc1f90ae7.part", false, false},
        {"original/b.jpg.part-0000beef-5", true, true},
        {"thumb/.b.jpg.part-0000beef-6.7c9e6679-7425-40de-944b-e07fc1f90ae7.part", true, true},
        {"original/a.JPG", false, true},
        {"original/a.JPG.part-x", false, true},
        {"metadata/a.JPG.part-0000beef-7", false, true},
    };
    // At a start, before the lists are read; and as the photo files' clean-up runs, with or
    // without a store.
    for (const auto run : {+[](Logic::RecordLocalCache&, const std::wstring&storage) {
                               Logic::RecordLocalCache::RemoveAbandonedParts(storage);
                           },
                           +[](Logic::RecordLocalCache&cache, const std::wstring&) {
                               cache.RemoveOrphaned(nullptr, Now::clock::now());
                           }}) {
        std::vector<int> holds;
        for (const auto& c : cases) {
            Touch(c.file, std::chrono::minutes(0));
            if (c.held) {
                // As a running download holds it.
                holds.push_back(::open((Storage() / c.file).c_str(), O_RDONLY | O_CLOEXEC));
                ASSERT_EQ(::flock(holds.back(), LOCK_EX | LOCK_NB), 0);
            }
        }
        run(*Cache(), StorageText());
        for (const auto& c : cases) {
            EXPECT_EQ(Exists(c.file), c.kept) << c.file;
        }
        for (const int fd : holds) {
            ::close(fd);
        }
    }
    Logic::RecordLocalCache::RemoveAbandonedParts(StorageText());
    EXPECT_FALSE(Exists("original/b.jpg.part-0000beef-5"));
}

TEST_F(StorageCleanUp, RemovesNothingWhenTheStoreCannotBeRead) {
    const auto store = Open(std::chrono::milliseconds(50));
    ASSERT_TRUE(store->IsValid());
    Touch("original/orphan.jpg");
    lumivale_test::LogCapture log;

    Cache()->RemoveOrphaned(nullptr, Now::clock::now());
    EXPECT_TRUE(Exists("original/orphan.jpg"));
    EXPECT_TRUE(log.HasLine(2,
                            L"RemoveOrphaned: the account has no photo store to read, so no "
                            L"file is removed."));

    // Another program holds the store: reading it, or mid-way through a write that may name the
    // orphan (its readers still see the store as it was).
    for (const char* hold : {"BEGIN EXCLUSIVE", "BEGIN IMMEDIATE"}) {
        SCOPED_TRACE(hold);
        log.Clear();
        core::db::database holder(File().c_str());
        holder.execute(hold);
        Cache()->RemoveOrphaned(store.get(), Now::clock::now());
        EXPECT_TRUE(Exists("original/orphan.jpg"));
        EXPECT_TRUE(log.HasLine(2,
                                L"RemoveOrphaned: the photo store could not be read, so no "
                                L"file is removed."));
        holder.execute("ROLLBACK");
    }
    Cache()->RemoveOrphaned(store.get(), Now::clock::now());
    EXPECT_FALSE(Exists("original/orphan.jpg"));
}

TEST_F(StorageCleanUp, NeverFollowsSymbolicLinks) {
    const auto store = Open();
    const auto outside = root_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "precious.jpg") << "x";
    fs::create_directories(Storage() / "original");
    fs::create_directory_symlink(outside, Storage() / "thumb");
    fs::create_symlink(outside / "precious.jpg", Storage() / "original/link.jpg");

    Cache()->RemoveOrphaned(store.get(), Now::clock::now() + std::chrono::hours(2));
    EXPECT_TRUE(fs::exists(outside / "precious.jpg"));
    EXPECT_TRUE(Exists("original/link.jpg"));
    EXPECT_TRUE(Exists("thumb"));
}

// A folder or file whose name is not UTF-8 (one this program never makes) is left where it is and
// does not end the clean-up of what follows it.
TEST_F(StorageCleanUp, NamesThatAreNotUtf8AreLeftAndTheRestCleaned) {
    const auto store = Open();
    Touch("\xff-folder/orphan.jpg");
    Touch("original/\xfe.jpg");
    Touch("original/orphan.jpg");
    Touch("thumb/orphan.jpg");

    Cache()->RemoveOrphaned(store.get(), Now::clock::now() + std::chrono::hours(2));
    EXPECT_TRUE(Exists("\xff-folder/orphan.jpg"));
    EXPECT_TRUE(Exists("original/\xfe.jpg"));
    EXPECT_FALSE(Exists("original/orphan.jpg"));
    EXPECT_FALSE(Exists("thumb/orphan.jpg"));
}

TEST_F(StorageCleanUp, MissingOrEmptyStorageIsNoFailure) {
    lumivale_test::LogCapture log;
    Logic::RecordLocalCache(L"me", L"").RemoveOrphaned();
    EXPECT_EQ(log.Text(), L"");
    Logic::RecordLocalCache(L"me", core::from_path(root_ / "absent")).RemoveOrphaned();
    EXPECT_TRUE(
        log.HasLine(1, L"DoEnumerateFoldersInStorage: Cannot enumarate folders in folder: '" +
                           core::from_path(root_ / "absent/me") + L"'."));
}

}  // namespace
