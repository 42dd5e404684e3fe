/*
 * Checks the SQLite file behind Logic::CacheDB from two sides: the class saves and loads, while
 * plain SQL on the same file reads what was stored or plants states the class would not write
 * itself. The first tests cover opening: the exact schema, upgrade in place, rebuilding of damaged
 * files, waiting for locks and the path built from a uid. The later ones cover users, galleries,
 * records and upload jobs, then rollback, threads and waits. Many tests open the same path
 * repeatedly, so a CacheDB or raw connection is often scoped to close before the next step.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/db/database.h"
#include "core/text.h"
#include "logic/model/base_record.h"
#include "logic/store/cache_database.h"
#include "logic/store/record_cache.h"
#include "tests/logic/records_database_fixture.h"

namespace {

using lumivale_test::CacheDatabase;
using lumivale_test::Photo;
using lumivale_test::Rows;

// The file format, as SQLite keeps it in sqlite_master.
const char* const ExpectedSchema[] = {
    "CREATE TABLE gallery_statuses (  gallery_status_id    INTEGER PRIMARY KEY AUTOINCREM"
    "ENT,  gallery_status_name  VARCHAR(32) UNIQUE)",
    "CREATE TABLE galleries (  gallery_id            INTEGER PRIMARY KEY AUTOINCREMENT,  "
    "gallery_glid          VARCHAR(256) UNIQUE,  gallery_title         VARCHAR(128),  gal"
    "lery_description   VARCHAR(256),  gallery_status_id     INTEGER,  gallery_last_refre"
    "sh  TIMESTAMP DEFAULT CURRENT_TIMESTAMP,  FOREIGN KEY (gallery_status_id)    REFEREN"
    "CES gallery_statuses(gallery_status_id))",
    "CREATE TABLE record_attribute_names (  record_attribute_name_id  INTEGER PRIMARY KEY"
    " AUTOINCREMENT,  record_attribute_name     VARCHAR(64) UNIQUE)",
    "CREATE TABLE user_record_attributes (  record_attribute_id       INTEGER PRIMARY KEY"
    " AUTOINCREMENT,  record_attribute_name_id  INTEGER,  record_attribute_value    VARCH"
    "AR(256),  record_id                 INTEGER,  FOREIGN KEY (record_id)    REFERENCES "
    "user_records(record_id),   FOREIGN KEY (record_attribute_name_id)    REFERENCES reco"
    "rd_attribute_names(record_attribute_name_id))",
    "CREATE INDEX user_record_attributes_idx_1 ON user_record_attributes(record_id)",
    "CREATE TABLE record_mime_types (  record_mime_type_id    INTEGER PRIMARY KEY AUTOINC"
    "REMENT,  record_mime_type_name  VARCHAR(32) UNIQUE)",
    "CREATE TABLE record_stream_types (  record_stream_type_id    INTEGER PRIMARY KEY AUT"
    "OINCREMENT,  record_stream_type_name  VARCHAR(64) UNIQUE)",
    "CREATE TABLE user_record_streams (  record_stream_id      INTEGER PRIMARY KEY AUTOIN"
    "CREMENT,  record_stream_type_id INTEGER,  record_id             INTEGER,  FOREIGN KE"
    "Y (record_id)    REFERENCES user_records(record_id),   FOREIGN KEY (record_stream_ty"
    "pe_id)    REFERENCES record_stream_types(record_stream_type_id))",
    "CREATE INDEX user_record_streams_idx_1 ON user_record_streams(record_id)",
    "CREATE TABLE user_records (  record_id           INTEGER PRIMARY KEY AUTOINCREMENT, "
    " record_mime_type_id INTEGER,  record_user_id      INTEGER,  record_guid         VAR"
    "CHAR(256) UNIQUE,  record_description  VARCHAR(256),  record_last_refresh TIMESTAMP "
    "DEFAULT CURRENT_TIMESTAMP,  FOREIGN KEY (record_user_id)    REFERENCES users(user_id"
    "),   FOREIGN KEY (record_mime_type_id)    REFERENCES record_mime_types(record_mime_t"
    "ype_id))",
    "CREATE TABLE upload_jobs (  job_id     INTEGER PRIMARY KEY AUTOINCREMENT,  record_id"
    "  INTEGER UNIQUE,  job_added  TIMESTAMP DEFAULT CURRENT_TIMESTAMP,  FOREIGN KEY (rec"
    "ord_id)    REFERENCES user_records(record_id))",
    "CREATE TABLE user_statuses (  user_status_id    INTEGER PRIMARY KEY AUTOINCREMENT,  "
    "user_status_name  VARCHAR(32) UNIQUE)",
    "CREATE TABLE users (  user_id           INTEGER PRIMARY KEY AUTOINCREMENT,  user_uid"
    "          VARCHAR(128) UNIQUE,  user_status_id    INTEGER,  user_enabled      INTEGE"
    "R DEFAULT 1,  user_last_refresh TIMESTAMP DEFAULT CURRENT_TIMESTAMP,  FOREIGN KEY (u"
    "ser_status_id)    REFERENCES user_statuses(user_status_id))",
    "CREATE TABLE copy_digests (  copy_guid    VARCHAR(512) PRIMARY KEY,  copy_digest  VARCHA"
    "R(128))",
    "CREATE INDEX copy_digests_idx_1 ON copy_digests(copy_digest)",
    "CREATE INDEX user_records_idx_1 ON user_records(substr(record_guid, length(rtrim(record_gu"
    "id, replace(record_guid, '/', ''))) + 1))",
};

// The schema is compared as text, because SQLite keeps a CREATE statement as it was written: even
// a changed run of spaces fails. The name filter leaves out what SQLite adds itself, such as
// sqlite_sequence for AUTOINCREMENT and the indexes behind UNIQUE. Ordering by rowid checks the
// order of creation too.
TEST_F(CacheDatabase, NewAccountGetsTheExactSchemaSeedsAndOwner) {
    auto db = Open();
    EXPECT_TRUE(db->IsValid());
    EXPECT_EQ(db->GetDatabasePath(), core::from_path(File()));
    ASSERT_TRUE(std::filesystem::exists(File()));

    const Rows schema =
        Query("SELECT sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid");
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(schema.size(), std::size(ExpectedSchema));
    for (std::size_t i = 0; i < schema.size(); ++i) {
        EXPECT_EQ(schema[i][0], ExpectedSchema[i]) << "statement " << i + 1;
    }
    // SQLite only stores user_version and gives it no meaning; here it carries the version of the
    // file format.
    EXPECT_EQ(Scalar("PRAGMA user_version"), "5");
    EXPECT_EQ(Scalar("PRAGMA page_size"), "4096");
    EXPECT_EQ(Scalar("PRAGMA encoding"), "UTF-8");
    EXPECT_EQ(Query("SELECT * FROM record_mime_types"), (Rows{{"1", "photo"}}));
    EXPECT_EQ(Query("SELECT * FROM record_stream_types"),
              (Rows{{"1", "original"}, {"2", "thumb"}}));
    // The ids matter as much as the names, since rows of users refer to a status by its number.
    EXPECT_EQ(
        Query("SELECT * FROM user_statuses"),
        (Rows{{"1", "authorized"}, {"2", "nonauthorized"}, {"3", "invited"}, {"4", "notinlist"}}));
    EXPECT_EQ(Query("SELECT * FROM gallery_statuses"), (Rows{{"1", "subscribed"},
                                                             {"2", "unsubscribed"},
                                                             {"3", "pending-subscribe"},
                                                             {"4", "pending-unsubscribe"}}));
    // The account's own user is the first row, authorized (status 1) and enabled, before anything
    // has been saved.
    EXPECT_EQ(Query("SELECT user_id, user_uid, user_status_id, user_enabled FROM users"),
              (Rows{{"1", "me@example.com", "1", "1"}}));
}

// The friend's status 2 is the marker: a rebuilt file would hold the owner alone.
TEST_F(CacheDatabase, SoundFileOfThisVersionIsKept) {
    Open()->SaveUser(Logic::Friend(L"friend@example.com", 2));
    Open();
    EXPECT_EQ(Query("SELECT user_uid, user_status_id FROM users ORDER BY user_id"),
              (Rows{{"me@example.com", "1"}, {"friend@example.com", "2"}}));
}

// A sound file of an earlier version (3: no kept digests; 4: no index of the guids' last parts)
// keeps every row and gains what it lacked: the table of the copies' digests, which keeps a digest
// by its guid, and the index by which the rows that name a stored file are found.
TEST_F(CacheDatabase, SoundFileOfAnEarlierVersionIsUpgradedInPlace) {
    // Each case turns a current file into an older one by dropping what that version lacked and
    // then setting its number. Version 3 loses the digest table and both later indexes, version 4
    // only the index on user_records.
    const struct {
        const char* downgrade;
        int version;
    } cases[] = {
        {"DROP INDEX user_records_idx_1; DROP INDEX copy_digests_idx_1; DROP TABLE copy_digests; "
         "PRAGMA user_version=3;",
         3},
        {"DROP INDEX user_records_idx_1; PRAGMA user_version=4;", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Each case starts from no file at all, so that the second does not inherit the first
        // one's upgraded database.
        std::filesystem::remove_all(root_ / "media");
        {
            // This block and the next close their connections at their ends, so the older state is
            // complete in the file before the upgrade opens it.
            auto db = Open();
            db->SaveUser(Logic::Friend(L"friend@example.com", 2));
            ASSERT_TRUE(db->SaveRecords({Photo(Uid, L"/me/d/photo/kept")}));
        }
        {
            core::db::database db(File().c_str());
            db.execute(c.downgrade);
        }
        // The upgrade happens inside this open; what follows only looks at its result.
        auto db = Open();
        EXPECT_TRUE(db->IsValid());
        EXPECT_EQ(Scalar("PRAGMA user_version"), "5");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"),
                  std::to_string(std::size(ExpectedSchema)));
        EXPECT_EQ(Query("SELECT user_uid, user_status_id FROM users ORDER BY user_id"),
                  (Rows{{"me@example.com", "1"}, {"friend@example.com", "2"}}));
        // The guid /me/d/photo/kept ends in "kept", which matches kept.JPG but not kept.jpg: the
        // extension is compared with its case. The answers come in the order of the names asked
        // for.
        EXPECT_EQ(db->NamedFiles({L"kept.JPG", L"kept.jpg"}), (std::vector<bool>{true, false}));
        // A guid without a digest gives an empty string, and this holds for both cases because
        // neither saved one before the upgrade.
        EXPECT_EQ(db->CopyDigest(L"/a/photo/1"), L"");
        EXPECT_FALSE(db->HasCopyDigest(L"d1"));
        EXPECT_TRUE(db->KeepCopyDigest(L"/a/photo/1", L"d1"));
        // A second CacheDB reads the digest back, which shows that it reached the file and not
        // just the memory of the object that kept it.
        EXPECT_EQ(Open()->CopyDigest(L"/a/photo/1"), L"d1");
        EXPECT_TRUE(db->HasCopyDigest(L"d1"));
    }
}

// One way to spoil a database file. The function runs when the CacheDB that made the file is gone,
// and it may edit, overwrite or replace the file; a plain function pointer is enough because the
// lambdas capture nothing.
struct Damage {
    const char* name;
    void (*apply)(const std::filesystem::path& file);
    const wchar_t* logged;  // a warning naming the cause, when there is one
};

void SetVersion(const std::filesystem::path& file, int version) {
    core::db::database db(file.c_str());
    db.execute(("PRAGMA user_version=" + std::to_string(version) + ";").c_str());
}

TEST_F(CacheDatabase, DamagedOrForeignFileIsRebuilt) {
    // The two version cases lie just outside the range 3 to 5 that is kept or upgraded: 2 is too
    // old and 6 is newer than this code. Their tables are intact, so the number alone must lead to
    // the rebuild.
    const Damage cases[] = {
        {"version 2", [](const std::filesystem::path& f) { SetVersion(f, 2); }, nullptr},
        {"version 6", [](const std::filesystem::path& f) { SetVersion(f, 6); }, nullptr},
        {"garbage",
         [](const std::filesystem::path& f) {
             // The bytes start 3, 10, 17, so the SQLite header is gone and SQLite itself reports
             // the error, which is why this case expects a logged cause.
             std::ofstream out(f, std::ios::binary | std::ios::trunc);
             for (int i = 0; i < 4096; ++i) {
                 out.put(static_cast<char>(i * 7 + 3));
             }
         },
         L"file is not a database"},
        {"version 3 with foreign tables",
         [](const std::filesystem::path& f) {
             // The number 3 would allow an upgrade, but none of the expected tables exist. The
             // version must therefore not be believed without a look at the tables.
             std::filesystem::remove(f);
             core::db::database db(f.c_str());
             db.execute("CREATE TABLE notes (note TEXT); PRAGMA user_version=3;");
         },
         nullptr},
        {"version 3 with a table missing",
         [](const std::filesystem::path& f) {
             core::db::database db(f.c_str());
             // The drop leaves user_version as it was, so only a comparison of the tables can show
             // the damage.
             db.execute("DROP TABLE upload_jobs;");
         },
         nullptr},
        {"version 3 with a table of another shape",
         [](const std::filesystem::path& f) {
             core::db::database db(f.c_str());
             // The table's name is still present with only one of its columns, so a check of names
             // alone would accept this file.
             db.execute("DROP TABLE galleries; CREATE TABLE galleries (gallery_id INTEGER);");
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root_ / "media");
        Open()->SaveUser(Logic::Friend(L"friend@example.com", 1));
        c.apply(File());
        // The capture starts after the damage is done, so the lines it holds come from the open
        // under test.
        lumivale_test::LogCapture log;
        auto db = Open();
        EXPECT_TRUE(db->IsValid());
        EXPECT_EQ(Scalar("PRAGMA user_version"), "5");
        // The friend is gone and the owner has id 1 again: the file was made anew, not patched.
        EXPECT_EQ(Query("SELECT user_id, user_uid FROM users"), (Rows{{"1", "me@example.com"}}));
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"),
                  std::to_string(std::size(ExpectedSchema)));
        if (c.logged != nullptr) {
            // The warning names the file it is about.
            EXPECT_TRUE(log.HasLine(2, L"CacheDB '" + core::from_path(File()) + L"': " + c.logged))
                << core::wide_to_utf8(log.Text());
        }
    }
}

// The other thread takes the lock, reports it, and lets go about 200 ms after the main thread
// starts to open. Open has to wait that long and then find the file sound; taking the lock for
// damage would lose the friend.
TEST_F(CacheDatabase, FileLockedAtOpenIsWaitedFor) {
    Open()->SaveUser(Logic::Friend(L"friend@example.com", 1));

    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread other([&] {
        // The thread has its own connection, since SQLite locks work between connections.
        core::db::database db(File().c_str());
        db.execute("BEGIN EXCLUSIVE");
        locked = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        db.execute("COMMIT");
    });
    // Without this wait Open could run before the lock is taken, and the test would pass without
    // having waited for anything.
    while (!locked) {
        std::this_thread::yield();
    }
    release = true;  // the lock is held a little longer while the check starts
    auto db = Open();
    other.join();
    EXPECT_TRUE(db->IsValid());
    std::vector<Logic::Friend> users;
    EXPECT_TRUE(db->LoadUsers(users));
    // Two users, the owner first and then the friend, mean that the file was kept through the
    // wait.
    ASSERT_EQ(users.size(), 2U);
    EXPECT_EQ(users[1].Name, L"friend@example.com");
}

TEST_F(CacheDatabase, WriteWaitsForAnotherProgramsTransaction) {
    // The database is opened before the other transaction starts, so the wait under test is that
    // of the save and not of the open.
    auto db = Open();
    std::atomic<bool> locked{false};
    std::thread other([&] {
        core::db::database raw(File().c_str());
        // BEGIN IMMEDIATE takes the write lock at once, before the insert, so the save meets it
        // however soon it starts.
        raw.execute("BEGIN IMMEDIATE");
        raw.execute("INSERT INTO users (user_uid, user_status_id) VALUES ('other@example.com', 3)");
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        raw.execute("COMMIT");
    });
    while (!locked) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(db->SaveUser(Logic::Friend(L"friend@example.com", 1)));
    other.join();
    // The owner, the other program's row and the friend make 3: neither writer undid the other.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM users"), "3");
}

// Both kinds of slash become "_", so ../../evil turns into the single name .._.._evil, whose dots
// no longer climb. A uid that is just ".." would still mean the parent folder, so there the dots
// are replaced too and give "__". An empty uid adds no folder of its own, and the file is called
// .db.
TEST_F(CacheDatabase, EmptyAndUnsafeUidsStayInsideTheMediaFolder) {
    const struct {
        const wchar_t* uid;
        const char* file;
    } cases[] = {
        {L"", "media/metadata/.db"},
        {L"../../evil", "media/.._.._evil/metadata/.._.._evil.db"},
        {L"a/b\\c", "media/a_b_c/metadata/a_b_c.db"},
        {L"..", "media/__/metadata/__.db"},
    };
    for (const auto& c : cases) {
        Logic::CacheDB db(c.uid, Media());
        EXPECT_EQ(db.GetDatabasePath(), core::from_path(root_ / c.file));
        EXPECT_TRUE(std::filesystem::exists(root_ / c.file)) << c.file;
        // The owner row keeps the account's own uid, so its records are still kept.
        const auto users = db.LoadUsers();
        ASSERT_EQ(users.size(), 1U);
        // Only the path is altered; the row keeps the uid as it was given.
        EXPECT_EQ(users[0].Name, c.uid);
    }
    EXPECT_FALSE(std::filesystem::exists(root_ / "evil"));
    // From the media folder, ../../evil would lead to the parent of root_, so that place is
    // checked as well as root_ itself.
    EXPECT_FALSE(std::filesystem::exists(root_.parent_path() / "evil"));
}

// The record cache and the database each work out the account's folder from uid and media folder.
// The test holds them to the same answer, with the database in a "metadata" folder inside it.
TEST_F(CacheDatabase, DatabaseLiesInTheRecordCachesStorageFolder) {
    const struct {
        const wchar_t* uid;
        std::wstring media;
    } cases[] = {
        {L"me@example.com", Media()},
        {L"me@example.com", Media() + L"\\sub\\"},  // a folder written with "\"
        {L"../up", Media() + L"/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(core::wide_to_utf8(c.media));
        const std::wstring storage = Logic::RecordLocalCache(c.uid, c.media).GetPath();
        Logic::CacheDB db(c.uid, c.media);
        const std::filesystem::path file = core::to_path(db.GetDatabasePath());
        // The file's folder is "metadata" and the folder above it is the storage folder. Both
        // paths are normalized first, so a doubled separator from the added "/" makes no
        // difference.
        EXPECT_EQ(file.parent_path().parent_path().lexically_normal(),
                  core::to_path(storage).lexically_normal());
        EXPECT_EQ(core::from_path(file.parent_path().filename()), L"metadata");
        EXPECT_TRUE(std::filesystem::exists(file));
    }
}

TEST_F(CacheDatabase, UsersKeepStatusAndShownFlag) {
    auto db = Open();
    Logic::Friend hidden(L"hidden@example.com", 3);
    hidden.IsShown = false;
    Logic::Friend shown(L"shown@example.com", 2);
    EXPECT_TRUE(db->SaveUsers({hidden, shown}));
    // IsShown is stored as user_enabled, 0 for hidden. The condition user_id > 1 leaves out the
    // owner, who has the first row.
    EXPECT_EQ(Query("SELECT user_uid, user_enabled FROM users WHERE user_id > 1"),
              (Rows{{"hidden@example.com", "0"}, {"shown@example.com", "1"}}));

    // Saving a name that is already stored updates its row; the count of 3 below would be 4 if it
    // added one.
    hidden.IsShown = true;
    hidden.Status = 1;
    EXPECT_TRUE(db->SaveUser(hidden));
    // No status has the id 77. SQLite checks foreign keys only where a connection turns that on,
    // so such a row can occur and loading has to cope with it.
    Execute("UPDATE users SET user_status_id = 77 WHERE user_uid = 'shown@example.com'");

    const auto users = db->LoadUsers();
    ASSERT_EQ(users.size(), 3U);
    EXPECT_EQ(users[0].Name, L"me@example.com");
    EXPECT_EQ(users[0].Status, 1);
    EXPECT_TRUE(users[1].IsShown);
    EXPECT_EQ(users[1].Status, 1);
    EXPECT_EQ(users[2].Status, 4);  // an unknown status id loads as "not in list"
    // The users table has no column for the photo count, so a loaded user starts with 0.
    EXPECT_EQ(users[2].PhotoCount, 0);
}

TEST_F(CacheDatabase, GalleriesAreInsertedUpdatedAndLoaded) {
    auto db = Open();
    auto first = std::make_shared<Logic::Gallery>(L"g1");
    first->Title = L"Sea";
    first->Status = 0;
    auto second = std::make_shared<Logic::Gallery>(L"g2");
    second->Description = L"Mountains";
    second->Status = 3;
    EXPECT_TRUE(db->SaveGalleries({first, second}));
    // The second save finds the gallery by its id g1 and changes the title in place, so two
    // galleries remain.
    first->Title = L"Ocean";
    EXPECT_TRUE(db->SaveGallery(first));
    // The id 9 has no row in gallery_statuses; it stands for a file whose status this code does
    // not know.
    Execute("UPDATE galleries SET gallery_status_id = 9 WHERE gallery_glid = 'g2'");

    const auto galleries = db->LoadGalleries();
    ASSERT_EQ(galleries.size(), 2U);
    EXPECT_EQ(galleries[0]->Id, L"g1");
    EXPECT_EQ(galleries[0]->Title, L"Ocean");
    EXPECT_EQ(galleries[0]->Status, 0);
    EXPECT_EQ(galleries[1]->Description, L"Mountains");
    EXPECT_EQ(galleries[1]->Status, 1);  // an unknown status id loads as 1
    // The status in memory and the id in the file differ by one here: 0 is stored as 1,
    // "subscribed", and comes back as 0.
    EXPECT_EQ(Scalar("SELECT gallery_status_id FROM galleries WHERE gallery_glid = 'g1'"), "1");
}

TEST_F(CacheDatabase, RecordsKeepOneRowPerStreamTypeAndAttribute) {
    auto db = Open();
    auto record = Photo(L"me@example.com", L"/photo/a");
    auto extra = record->CreateStream(Logic::RecordStreamType::Thumb);
    ASSERT_TRUE(record->AddStream(extra));  // a second thumb, no parent
    auto other = Photo(L"me@example.com", L"/photo/b");
    // The stranger has no row in users. The record is left out without failing the save: the
    // result is true and the two other records are stored.
    auto stranger = Photo(L"stranger@example.com", L"/photo/c");
    EXPECT_TRUE(db->SaveRecords({record, other, stranger}));

    // Saved again under the same guid, the record keeps its row with id 1 and only its values
    // change.
    record->SetAttribute(L"original.name", L"Renamed.jpg");
    record->SetDescription(L"new title");
    EXPECT_TRUE(db->SaveRecords({record}));

    EXPECT_EQ(Query("SELECT record_guid, record_description FROM user_records"),
              (Rows{{"/photo/a", "new title"}, {"/photo/b", "title"}}));
    // The record has three streams in memory but just two types, so the two thumbs share one row
    // beside the original.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM user_record_streams WHERE record_id = 1"), "2");
    // An attribute's name is stored once and shared: both stored records refer to the same row.
    EXPECT_EQ(Query("SELECT * FROM record_attribute_names"), (Rows{{"1", "original.name"}}));
    EXPECT_EQ(
        Query("SELECT record_attribute_value FROM user_record_attributes WHERE record_id = 1"),
        (Rows{{"Renamed.jpg"}}));
}

TEST_F(CacheDatabase, UploadJobRowFollowsThePendingFlag) {
    auto db = Open();
    auto record = Photo(L"me@example.com", L"local/abc", true);
    EXPECT_TRUE(db->SaveRecords({record}));
    // The second save of a pending record must not add a job; record_id is UNIQUE in upload_jobs,
    // so a plain second insert would fail.
    EXPECT_TRUE(db->SaveRecords({record}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM upload_jobs"), "1");

    // The job refers to the record's row id and not to its guid, so it stays attached when the
    // guid changes. A guid that is not stored changes nothing and still counts as success.
    EXPECT_TRUE(db->SetRecordGuid(L"local/abc", L"/photo/abc"));
    EXPECT_TRUE(db->SetRecordGuid(L"not/stored", L"/photo/zzz"));
    const auto jobs = db->LoadUploadJobs();
    ASSERT_EQ(jobs.size(), 1U);
    const auto& loaded = jobs[0];
    EXPECT_EQ(loaded->GetGuid(), L"/photo/abc");
    EXPECT_EQ(loaded->GetOwner(), L"me@example.com");
    EXPECT_EQ(loaded->GetDescription(), L"title");
    EXPECT_EQ(loaded->GetGeneration(), 0);
    EXPECT_TRUE(loaded->IsUploadPending());
    EXPECT_EQ(loaded->GetAttribute(L"original.name"), L"Beach.JPG");
    ASSERT_EQ(loaded->GetStreamCount(), 2U);
    EXPECT_EQ(loaded->GetStreamAt(0)->GetType(), Logic::RecordStreamType::Original);
    // A loaded stream points back to the very record it was loaded with, not to a copy.
    EXPECT_EQ(loaded->GetStreamAt(1)->GetRecord(), loaded);

    // The rename above changed only the file. The record in memory needs the new guid too, because
    // a save finds its row by guid and would otherwise add a second record and leave the job
    // behind.
    record->SetGuid(L"/photo/abc");
    record->SetUploadPending(false);
    EXPECT_TRUE(db->SaveRecords({record}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM upload_jobs"), "0");
}

// Removal must go by what is stored: a job row left behind would refer to a record that no longer
// exists.
TEST_F(CacheDatabase, RemovedRecordTakesItsUploadJobAlong) {
    auto db = Open();
    auto record = Photo(L"me@example.com", L"local/abc", true);
    ASSERT_TRUE(db->SaveRecords({record}));
    record->SetUploadPending(false);  // the flag in memory no longer matches the stored row
    EXPECT_TRUE(db->RemoveRecord(record));
    for (const char* table :
         {"user_records", "user_record_streams", "user_record_attributes", "upload_jobs"}) {
        EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
    }
    // The attribute's name stays, since other records may share it.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM record_attribute_names"), "1");
    EXPECT_TRUE(db->RemoveRecord(record));  // not stored: nothing to do
}

TEST_F(CacheDatabase, FailedOperationStoresNothingAndReportsIt) {
    auto db = Open();
    // Dropping the table under the open connection makes a later step of the save fail, after rows
    // have already been written in its transaction.
    Execute("DROP TABLE upload_jobs");
    // A waiting upload: its record's upload row is written into the missing table.
    auto first = Photo(L"me@example.com", L"/photo/a", true);
    first->SetAttribute(L"fresh", L"1");
    auto second = Photo(L"me@example.com", L"/photo/b");
    second->SetAttribute(L"fresh", L"2");  // its name id is found inside the failing transaction
    lumivale_test::LogCapture log;
    EXPECT_FALSE(db->SaveRecords({first, second}));
    EXPECT_TRUE(
        log.HasLine(2, L"CacheDB '" + core::from_path(File()) + L"': no such table: upload_jobs"))
        << core::wide_to_utf8(log.Text());
    // Neither record is stored, not even the second, which has no upload row to write: one failure
    // undoes the whole call.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM user_records"), "0");
    // The new name "fresh" is rolled back as well. An id for it remembered from the failed
    // transaction would now point to no row, which the next save would show.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM record_attribute_names"), "0");

    Execute(
        "CREATE TABLE upload_jobs (  job_id     INTEGER PRIMARY KEY AUTOINCREMENT,  record_id  "
        "INTEGER UNIQUE,  job_added  TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
    // The flag gives the second record a job row, so that LoadUploadJobs returns it and its
    // attribute can be read through the stored name.
    second->SetUploadPending(true);
    EXPECT_TRUE(db->SaveRecords({second}));
    const auto jobs = db->LoadUploadJobs();
    ASSERT_EQ(jobs.size(), 1U);
    // The value can be found under its name only if "fresh" was stored again after the rollback.
    EXPECT_EQ(jobs[0]->GetAttribute(L"fresh"), L"2");
    // The connection is usable again: no transaction was left open.
    EXPECT_TRUE(db->SaveUser(Logic::Friend(L"friend@example.com", 1)));
}

// Four threads share one CacheDB, and each follows a save with a load, so reads and writes meet on
// the same object.
TEST_F(CacheDatabase, OneOperationAtATimeFromManyThreads) {
    auto db = Open();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads
        // already run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const std::wstring name =
                    L"f" + std::to_wstring(t) + L"-" + std::to_wstring(i) + L"@example.com";
                if (!db->SaveUser(Logic::Friend(name, 1)) || db->LoadUsers().empty()) {
                    // Failures are only counted in the threads and checked after the joins.
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    // 4 * 25 friends and the owner make 101.
    EXPECT_EQ(db->LoadUsers().size(), 101U);
}

// The lists a source hands out are saved in one transaction, which ends when the source has none:
// another connection sees nothing of it before, and every list after.
TEST_F(CacheDatabase, TheListsOfASourceAreSavedInOneTransaction) {
    auto db = Open();
    std::vector<std::string> seen;
    int lists = 0;
    EXPECT_TRUE(db->SaveRecordsFrom([&]() -> std::vector<std::shared_ptr<Logic::Record>> {
        // The count is taken inside the source, while the save's transaction is open, so reading
        // from outside must be possible then and must not show the rows already written.
        seen.push_back(Scalar("SELECT COUNT(*) FROM user_records"));
        // The empty list is the signal to stop, so the source is called four times for three
        // lists, which gives the four zeros below.
        if (lists == 3) {
            return {};
        }
        ++lists;
        return {Photo(Uid, L"/photo/" + std::to_wstring(lists))};
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM user_records"), "3");
}

// A save's own wait is its alone: a short one that runs out refuses the save as busy without
// taking the file for held (the next operation still waits the whole wait), a whole one does.
TEST_F(CacheDatabase, ASavesOwnWaitIsItsAloneAndOnlyAWholeOneTakesTheFileForHeld) {
    // 400 ms is the whole wait of this object; the waits passed to TrySaveRecords are measured
    // against it.
    auto db = Open(std::chrono::milliseconds(400));
    ASSERT_TRUE(db->SaveUser(Logic::Friend(L"friend@example.com", 1)));
    {
        core::db::database other(File().c_str());
        other.execute("BEGIN IMMEDIATE");
        // 20 ms is too short to conclude that another program holds the file, so only this save is
        // refused.
        EXPECT_EQ(db->TrySaveRecords({Photo(Uid, L"/photo/a")}, std::chrono::milliseconds(20)),
                  Logic::CacheDB::Failure::Busy);
        EXPECT_FALSE(db->IsHeldElsewhere());
        // This wait equals the whole one, so running out of it marks the file as held elsewhere.
        EXPECT_EQ(db->TrySaveRecords({Photo(Uid, L"/photo/a")}, std::chrono::milliseconds(400)),
                  Logic::CacheDB::Failure::Busy);
        EXPECT_TRUE(db->IsHeldElsewhere());
        other.execute("ROLLBACK");
    }
    // Even while the file is marked as held, a save with a short wait goes through once the lock
    // is gone, and its success clears the mark.
    EXPECT_EQ(db->TrySaveRecords({Photo(Uid, L"/photo/a")}, std::chrono::milliseconds(20)),
              Logic::CacheDB::Failure::None);
    EXPECT_FALSE(db->IsHeldElsewhere());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM user_records"), "1");
}

}  // namespace
