// The sign-in never holds the account's store while it waits for the service: while each of its
// requests is held at the service, another program's writer gets the store's write lock (what the
// sign-in learnt before is written by then, in short transactions of its own), and once the
// request is answered the sign-in still stores everything, as a sign-in without a wait does. Its
// whole lists leave the store exactly the photos they name and those waiting for their upload,
// rows and files, whether or not they were held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "logic/account/context/held_lists.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/store/config_file.h"
#include "tests/context/context_world.h"
#include "tests/context/sign_in_fixture.h"

namespace {

using lumivale::test::FaultKind;
using lumivale_test::FreshMediaFolder;
using lumivale_test::MakeAccountContext;
using lumivale_test::RecordRows;
using lumivale_test::Seed;
using lumivale_test::SignInTest;
using lumivale_test::SlotProvider;
using lumivale_test::W;

// Another program's writer: BEGIN IMMEDIATE on the file, waiting for the lock at most as long as
// a guard against a hang (a sign-in that held the store would hold it until its request is
// answered, which the test does only afterwards); true when it got the lock.
bool WriterGetsIn(const std::wstring& path) {
    sqlite3* db = nullptr;
    bool got = false;
    if (sqlite3_open_v2(core::wide_to_utf8(path).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        got = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (got) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_close(db);
    return got;
}

class SignInStoreTest : public lumivale_test::ContextTest {
protected:
    std::shared_ptr<SlotProvider> provider = SlotProvider::Create();
};

TEST_F(SignInStoreTest, TheStoreTakesAnotherWriterWhileEachRequestOfASignInWaits) {
    const auto world = Seed(service, 2, 3, 2);
    const std::wstring media = FreshMediaFolder();
    // A remembered account: its store holds the photos of the sign-in before.
    const auto first = MakeAccountContext(provider, world.uid, world.password, media);
    ASSERT_TRUE(Logic::AccountLoginIOReq(first, provider).Execute());
    const std::wstring path = first->GetCacheDatabase()->GetDatabasePath();
    const auto rows = RecordRows(path);
    ASSERT_EQ(rows.size(), 3u * 3u);  // its own and two friends' photos

    for (const char* held : {"/getcontacts", "/xml/1.0/getallgalleries", "/getusermedia",
                             "/xml/1.0/getsubscribedgalleries"}) {
        SCOPED_TRACE(held);
        provider->ResetUserContext();
        const auto context = MakeAccountContext(provider, world.uid, world.password, media);
        service.fail(FaultKind::stall, held, 1);
        bool signedIn = false;
        std::thread signIn(
            [&] { signedIn = Logic::AccountLoginIOReq(context, provider).Execute(); });
        const bool stalled = service.wait_for_stalls(1);
        const bool writable = stalled && WriterGetsIn(path);
        service.release_stalls();
        signIn.join();
        service.clear_faults();
        EXPECT_TRUE(stalled);
        EXPECT_TRUE(writable) << "the store refused a writer while the request waited";
        EXPECT_TRUE(signedIn);
        EXPECT_EQ(RecordRows(path), rows);
    }
}

// Photos deleted elsewhere while no program ran (the account's own and a friend's): the next
// sign-in holds none of them yet, but its lists leave the store with exactly the photos the
// service lists, and their files alone; a later start that leaves that friend out, or that cannot
// reach the service, brings none back. The copy of a list that a program killed while writing it
// left goes at the start, and so do the files of downloads cut short that no program holds.
TEST_F(SignInTest, PhotosDeletedWhileNoProgramRanLeaveTheStoreAtTheNextSignIn) {
    const auto world = Seed(service, 2, 3, 0);
    const std::wstring media = FreshMediaFolder();
    Remember(world.uid);
    const auto first = MakeAccountContext(provider, world.uid, world.password, media);
    ASSERT_TRUE(SignIn(first));
    // Every photo's files, fetched as a slideshow fetches them.
    std::map<std::wstring, std::vector<std::filesystem::path>> files;
    for (const auto& [owner, records] : first->GetRecords()->CopyRecords()) {
        for (const auto& record : records) {
            for (const auto* type :
                 {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
                const std::wstring link = record->GetStream(*type)->GetLink();
                ASSERT_TRUE(Logic::IsFetchedFile(link));
                files[record->GetGuid()].push_back(core::to_path(link));
            }
        }
    }
    ASSERT_EQ(files.size(), 9u);
    const std::wstring path = first->GetCacheDatabase()->GetDatabasePath();
    const auto part =
        core::to_path(Logic::MetadataFolder(first->GetStorageFolder())) / ".photos-x.xml.0123.part";
    std::ofstream(part) << "<lv:get-user-media-response";
    // The files of downloads cut short in the photo folders, and one that another program's
    // running download holds.
    const auto storage = core::to_path(first->GetStorageFolder());
    const std::filesystem::path cut[] = {
        storage / "original/a.jpg.part-0000beef-1",
        storage / "thumb/.a.jpg.part-0000beef-2.7c9e6679-7425-40de-944b-e07fc1f90ae7.part"};
    const auto running = storage / "original/b.jpg.part-0000cafe-1";
    for (const auto& file : {cut[0], cut[1], running}) {
        std::ofstream(file) << "\xff\xd8";
    }
    const int hold = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(hold, LOCK_EX | LOCK_NB), 0);
    provider->ResetUserContext();

    const std::string own = service.store().media_of(world.uid)[1].guid;
    const std::string theirs = service.store().media_of(world.friends[0])[0].guid;
    service.store().with([&](lumivale::service::State& state) {
        state.erase_media(own);
        state.erase_media(theirs);
    });
    // The store as `lumivale-cli photos` lists the service.
    std::set<std::string> listed;
    for (const std::string& owner : {world.uid, world.friends[0], world.friends[1]}) {
        for (const auto& item : service.store().media_of(owner)) {
            listed.insert(item.guid + "|" + owner + "|" + item.description + "|");
        }
    }
    const auto remembered = [&] {
        return std::make_shared<Logic::UserContext>(provider,
                                                    Logic::ConfigSection::Load(W(world.uid)));
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto rows = RecordRows(path);
        EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), listed);
        for (const auto& [guid, copies] : files) {
            const bool deleted = guid == W(own) || guid == W(theirs);
            for (const auto& copy : copies) {
                EXPECT_EQ(std::filesystem::exists(copy), !deleted) << copy;
            }
        }
    };

    ASSERT_TRUE(SignIn(remembered()));
    check("the next sign-in");
    EXPECT_FALSE(std::filesystem::exists(part));
    for (const auto& file : cut) {
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    }
    EXPECT_TRUE(std::filesystem::exists(running));
    ::close(hold);

    // That friend's list left out: what the store kept of them comes back, and only that.
    provider->ResetUserContext();
    service.add_fault(lumivale::service::owner_list_fault(world.friends[0] + "=status"));
    const auto leftOut = remembered();
    ASSERT_TRUE(SignIn(leftOut));
    EXPECT_EQ(leftOut->GetRecords()->CountRecords(W(world.friends[0]), false), 2u);
    // They count against the sign-in's budget as their list would have: the room left to any
    // other list is less than the room left to theirs.
    const Logic::HeldLists& held = leftOut->GetHeldLists();
    EXPECT_GT(held.RoomFor(W(world.friends[0])), held.RoomFor(L"nobody@example.org"));
    service.clear_faults();
    check("a friend left out");

    // The service out of reach: the photos kept here are shown, none of those deleted.
    provider->ResetUserContext();
    service.set_refusing(true);
    std::ofstream(cut[0]) << "\xff\xd8";
    const auto offline = remembered();
    EXPECT_FALSE(SignIn(offline));
    EXPECT_FALSE(std::filesystem::exists(cut[0])) << "a start offline";
    EXPECT_EQ(provider->GetUserContext(), offline);
    std::size_t shown = 0;
    for (const auto& [owner, records] : offline->GetRecords()->CopyRecords()) {
        for (const auto& record : records) {
            EXPECT_NE(record->GetGuid(), W(own));
            EXPECT_NE(record->GetGuid(), W(theirs));
            ++shown;
        }
    }
    EXPECT_EQ(shown, 7u);
    provider->ResetUserContext();
    service.set_refusing(false);
}

// The lists read before a later list ends the sign-in have left the store what they found gone:
// the account's own photo deleted elsewhere is not kept; the photo of the friend whose list ended
// it stays, no whole list of theirs having been read.
TEST_F(SignInTest, WhatTheListsReadFoundGoneLeavesTheStoreWhenALaterListEndsTheSignIn) {
    const auto world = Seed(service, 1, 3, 0);
    Remember(world.uid);
    const auto first = MakeAccountContext(provider, world.uid, world.password, FreshMediaFolder());
    ASSERT_TRUE(SignIn(first));
    const std::wstring path = first->GetCacheDatabase()->GetDatabasePath();
    provider->ResetUserContext();
    const auto rowsOf = [&](const std::string& guid) {
        const auto rows = RecordRows(path);
        return std::count_if(rows.begin(), rows.end(),
                             [&](const std::string& row) { return row.rfind(guid + "|", 0) == 0; });
    };

    const std::string own = service.store().media_of(world.uid)[1].guid;
    const std::string theirs = service.store().media_of(world.friends[0])[0].guid;
    service.store().with([&](lumivale::service::State& state) {
        state.erase_media(own);
        state.erase_media(theirs);
    });
    // The friend's list refuses the credential, which ends the sign-in after the account's own.
    auto refused = lumivale::service::owner_list_fault(world.friends[0] + "=status");
    refused.status = 403;
    service.add_fault(refused);
    const auto second =
        std::make_shared<Logic::UserContext>(provider, Logic::ConfigSection::Load(W(world.uid)));
    EXPECT_FALSE(SignIn(second));
    service.clear_faults();

    EXPECT_EQ(rowsOf(own), 0);
    EXPECT_EQ(rowsOf(theirs), 1);
    EXPECT_EQ(RecordRows(path).size(), 5u);
    provider->ResetUserContext();
}

}  // namespace
