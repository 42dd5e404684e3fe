// The sign-in never holds the account's store while it waits for the service: while each of its
// requests is held at the service, another program's writer gets the store's write lock (what the
// sign-in learnt before is written by then, in short transactions of its own), and once the
// request is answered the sign-in still stores everything, as a sign-in without a wait does.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "logic/account/jobs/account_login.h"
#include "tests/context/context_world.h"

namespace {

using lumivale::test::FaultKind;
using lumivale_test::FreshMediaFolder;
using lumivale_test::MakeAccountContext;
using lumivale_test::RecordRows;
using lumivale_test::Seed;
using lumivale_test::SlotProvider;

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

}  // namespace
