// An owner's whole list compared with what the store held before it was asked for: the rows of
// that owner's photos it no longer names go with their streams, attributes and copy digest, and
// their files are handed over only when no other row names them; waiting uploads, other owners'
// photos and rows stored after the look stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "logic/store/listed_guids.h"
#include "tests/logic/records_database_fixture.h"

namespace {

using lumivale_test::CacheDatabase;
using lumivale_test::Photo;

const std::wstring Other = L"friend@example.com";

Logic::ListedGuids Listing(std::initializer_list<const wchar_t*> guids) {
    Logic::ListedGuids listed;
    for (const wchar_t* guid : guids) {
        listed.Add(guid);
    }
    listed.Seal();
    return listed;
}

// What the owner's whole list finds gone of the look `before`, removed from the store.
std::optional<std::vector<std::wstring>> RemoveUnlisted(
    Logic::CacheDB& db, const std::wstring& owner, const Logic::StoredPhotoRows& before,
    const Logic::ListedGuids& listed, const Logic::CacheDB::GoneFilesWork& files) {
    return db.RemoveRows(before.UnlistedOf(owner, listed), files);
}

TEST_F(CacheDatabase, AWholeListLeavesTheOwnersRowsItNamesAndTheRowsStoredSince) {
    const auto db = Open();
    ASSERT_TRUE(db->SaveUser(Logic::Friend(Other, 1)));
    // The friend's photos: a kept one, two deleted (one sharing its file's name with another
    // owner's photo), and one waiting for its upload; the account's own photo of that name.
    ASSERT_TRUE(db->SaveRecords({Photo(Other, L"/f/kept"), Photo(Other, L"/f/deleted"),
                                 Photo(Other, L"/f/shared"), Photo(Other, L"/f/waiting", true),
                                 Photo(Uid, L"/me/shared")}));
    ASSERT_TRUE(db->KeepCopyDigest(L"/f/deleted", L"d1"));
    ASSERT_TRUE(db->KeepCopyDigest(L"/f/kept", L"k1"));
    const auto before = db->ReadPhotoRows(&Other);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->Rows.size(), 3U) << "the waiting upload is not a listed photo";
    // Stored by another program after the look, as a sign-in that read a newer list would.
    ASSERT_TRUE(db->SaveRecords({Photo(Other, L"/f/since")}));

    std::vector<std::vector<std::wstring>> handed;
    const auto removed = RemoveUnlisted(*db, Other, *before, Listing({L"/f/kept", L"/f/elsewhere"}),
                                        [&](const auto& names) { handed.push_back(names); });
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(std::set<std::wstring>(removed->begin(), removed->end()),
              (std::set<std::wstring>{L"/f/deleted", L"/f/shared"}));
    ASSERT_EQ(handed.size(), 1U);
    EXPECT_EQ(handed[0], std::vector<std::wstring>{L"deleted.JPG"})
        << "shared.JPG is the account's own photo's file too";

    EXPECT_EQ(Query("SELECT record_guid FROM user_records ORDER BY record_guid"),
              (lumivale_test::Rows{{"/f/kept"}, {"/f/since"}, {"/f/waiting"}, {"/me/shared"}}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM user_record_streams WHERE record_id NOT IN (SELECT "
                     "record_id FROM user_records)"),
              "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM user_record_attributes WHERE record_id NOT IN "
                     "(SELECT record_id FROM user_records)"),
              "0");
    EXPECT_EQ(db->CopyDigest(L"/f/deleted"), L"") << "a copy no longer listed";
    EXPECT_EQ(db->CopyDigest(L"/f/kept"), L"k1");

    // Again with the same look: nothing is left to go, nothing is handed over.
    handed.clear();
    const auto again = RemoveUnlisted(*db, Other, *before, Listing({L"/f/kept"}),
                                      [&](const auto& names) { handed.push_back(names); });
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->empty());
    EXPECT_TRUE(handed.empty());
}

// A list of many photos goes in several short transactions; the rows of the account's whole look
// are by owner, and each owner's list removes its own alone.
TEST_F(CacheDatabase, AnEmptyListOfOneOwnerEmptiesThatOwnerAloneInShortTransactions) {
    const auto db = Open();
    ASSERT_TRUE(db->SaveUser(Logic::Friend(Other, 1)));
    std::vector<std::shared_ptr<Logic::Record>> photos;
    for (int i = 0; i < 700; ++i) {
        photos.push_back(Photo(i % 2 == 0 ? Other : Uid, L"/p/" + std::to_wstring(i)));
    }
    ASSERT_TRUE(db->SaveRecords(photos));
    const auto before = db->ReadPhotoRows();
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->Rows.size(), 700U);
    EXPECT_TRUE(
        std::is_sorted(before->Rows.begin(), before->Rows.end(), [](const auto& a, const auto& b) {
            return a.Owner < b.Owner || (a.Owner == b.Owner && a.Id < b.Id);
        }));

    std::size_t transactions = 0;
    std::size_t files = 0;
    const auto removed = RemoveUnlisted(*db, Other, *before, Listing({}), [&](const auto& names) {
        ++transactions;
        files += names.size();
    });
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->size(), 350U);
    EXPECT_EQ(files, 350U);
    EXPECT_GT(transactions, 1U);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM user_records"), "350");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM user_records r JOIN users u ON u.user_id = "
                     "r.record_user_id WHERE u.user_uid = 'me@example.com'"),
              "350");
    const auto unknown = RemoveUnlisted(*db, L"nobody@example.com", *before, Listing({}), {});
    ASSERT_TRUE(unknown.has_value());
    EXPECT_TRUE(unknown->empty());
}

// A removed photo's file goes only when no other row's guid gives its stored name: guids whose
// last parts are made safe to the same name share the file (a control character, ".", an id
// without a last part, text beyond ASCII), others do not.
TEST_F(CacheDatabase, ARemovedPhotosFileStaysWhileAnotherRowsGuidGivesItsName) {
    const auto db = Open();
    ASSERT_TRUE(db->SaveUser(Logic::Friend(Other, 1)));
    const struct {
        const wchar_t* removed;
        const wchar_t* kept;
        const wchar_t* file;  // the removed photo's, handed over when no other row names it
        bool shared;
    } cases[] = {
        {L"/f/plain", L"/me/plain", L"plain.JPG", true},
        {L"/f/plain2", L"/me/plain3", L"plain2.JPG", false},
        {L"/f/ctl\u0001", L"/me/ctl_", L"ctl_.JPG", true},
        {L"/f/.", L"/me/_", L"_.JPG", true},
        {L"/f/..", L"/me/_", L"__.JPG", false},
        {L"/f/whole/", L"/me/_f_whole_", L"_f_whole_.JPG", true},
        {L"m-0001", L"/me/m-0001", L"m-0001.JPG", true},
        {L"/f/\u00e9t\u00e9", L"/me/\u00e9t\u00e9", L"\u00e9t\u00e9.JPG", true},
        {L"/f/\u00e9t\u00e9!", L"/me/\u00e9t\u00e9", L"\u00e9t\u00e9!.JPG", false},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(core::wide_to_utf8(one.removed));
        ASSERT_TRUE(db->SaveRecords({Photo(Other, one.removed), Photo(Uid, one.kept)}));
        const auto before = db->ReadPhotoRows(&Other);
        ASSERT_TRUE(before.has_value());
        std::vector<std::wstring> handed;
        const auto removed = RemoveUnlisted(
            *db, Other, *before, Listing({}),
            [&](const auto& names) { handed.insert(handed.end(), names.begin(), names.end()); });
        ASSERT_TRUE(removed.has_value());
        EXPECT_EQ(*removed, std::vector<std::wstring>{one.removed});
        EXPECT_EQ(handed,
                  one.shared ? std::vector<std::wstring>{} : std::vector<std::wstring>{one.file});
    }
}

// A whole list that finds nothing gone answers from the look alone: it neither waits for nor
// reads the store, which another program (or the sign-in's own writer) may hold meanwhile. A
// list that does find a row gone needs the store, and waits for it.
TEST_F(CacheDatabase, AListThatFindsNothingGoneLeavesTheStoreAlone) {
    const auto db = Open(std::chrono::milliseconds(200));
    ASSERT_TRUE(db->SaveUser(Logic::Friend(Other, 1)));
    ASSERT_TRUE(db->SaveRecords({Photo(Other, L"/f/a"), Photo(Other, L"/f/b")}));
    const auto before = db->ReadPhotoRows();
    ASSERT_TRUE(before.has_value());

    core::db::database holder(File().c_str());
    holder.execute("BEGIN EXCLUSIVE");
    std::vector<std::wstring> handed;
    const auto files = [&](const auto& names) {
        handed.insert(handed.end(), names.begin(), names.end());
    };
    for (const auto* owner : {&Other, &Uid}) {
        const auto removed =
            RemoveUnlisted(*db, *owner, *before, Listing({L"/f/a", L"/f/b"}), files);
        ASSERT_TRUE(removed.has_value());
        EXPECT_TRUE(removed->empty());
    }
    EXPECT_FALSE(db->IsHeldElsewhere());
    EXPECT_FALSE(RemoveUnlisted(*db, Other, *before, Listing({L"/f/a"}), files).has_value())
        << "a row gone waits for the store";
    holder.execute("ROLLBACK");

    const auto removed = RemoveUnlisted(*db, Other, *before, Listing({L"/f/a"}), files);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(*removed, std::vector<std::wstring>{L"/f/b"});
    EXPECT_EQ(handed, std::vector<std::wstring>{L"b.JPG"});
    EXPECT_EQ(Query("SELECT record_guid FROM user_records"), (lumivale_test::Rows{{"/f/a"}}));
}

}  // namespace
