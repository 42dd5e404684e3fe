// The cache database shared by two programs: first opens at the same moment, locks held past the
// wait, and what belongs to the user alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/exceptions.h"
#include "tests/logic/records_database_fixture.h"

namespace {

using lumivale_test::CacheDatabase;
using lumivale_test::Rows;

// Each program saves this many friends, so a round in which nothing is lost ends with 1 + 2 * 5 =
// 11 users, the owner included.
constexpr int Saves = 5;

std::wstring FriendName(const std::wstring& who, int i) {
    return who + std::to_wstring(i) + L"@example.com";
}

// One program's first use: open, save its friends one operation each, and see them all again.
bool OpenAndSave(const std::wstring& uid, const std::wstring& media, const std::wstring& who) {
    // Failures of both kinds become false, because the child can report only through its exit
    // status. An exception that left this function in the child would carry it back into the test
    // runner.
    try {
        Logic::CacheDB db(uid, media);
        for (int i = 0; i < Saves; ++i) {
            if (!db.SaveUser(Logic::Friend(FriendName(who, i), 1))) {
                return false;
            }
        }
        int found = 0;
        for (const auto& user : db.LoadUsers()) {
            for (int i = 0; i < Saves; ++i) {
                found += user.Name == FriendName(who, i) ? 1 : 0;
            }
        }
        // The count must match exactly: a lost row gives 4 and a doubled one 6. The other
        // program's friends have another prefix and do not count.
        return found == Saves && db.IsValid();
    } catch (...) {
        return false;
    }
}

// The bytes start 5, 18, 31, so the file lacks the header SQLite looks for. The folders are made
// first because the test has just removed them.
void WriteGarbage(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 8192; ++i) {
        out.put(static_cast<char>(i * 13 + 5));
    }
}

TEST_F(CacheDatabase, TwoProgramsOpeningAtOnceKeepEveryCommittedRow) {
    for (const bool damaged : {false, true}) {
        for (int round = 0; round < 15; ++round) {
            SCOPED_TRACE((damaged ? "damaged file, round " : "new file, round ") +
                         std::to_string(round));
            std::filesystem::remove_all(root_ / "media");
            if (damaged) {
                WriteGarbage(File());
            }
            // The pipe is the starting gate: the child blocks in read until the parent writes its
            // byte, so both open the database at nearly the same moment.
            int go[2];
            ASSERT_EQ(::pipe(go), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child closes its own write end, otherwise read could never see the end of the
            // pipe if the parent went away. It leaves by _exit, which skips the test runner's
            // cleanup.
            if (child == 0) {
                ::close(go[1]);
                char start = 0;
                const bool started = ::read(go[0], &start, 1) == 1;
                ::_exit(started && OpenAndSave(Uid, Media(), L"child") ? 0 : 1);
            }
            ::close(go[0]);
            ASSERT_EQ(::write(go[1], "x", 1), 1);
            ::close(go[1]);
            // EXPECT rather than ASSERT, so that a failure here still reaches waitpid and the
            // child is reaped.
            EXPECT_TRUE(OpenAndSave(Uid, Media(), L"parent"));
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM users"), std::to_string(1 + 2 * Saves));
            // Both programs try to set up the file, yet the owner's row may be there only once.
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM users WHERE user_uid = 'me@example.com'"), "1");
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST_F(CacheDatabase, LockHeldPastTheWaitKeepsTheFileAndIsTriedAgainOnUse) {
    Open()->SaveUser(Logic::Friend(L"friend@example.com", 2));
    core::db::database other(File().c_str());
    other.execute("BEGIN EXCLUSIVE");

    lumivale_test::LogCapture log;
    std::unique_ptr<Logic::CacheDB> db;
    ASSERT_NO_THROW(db = Open(std::chrono::milliseconds(50)));
    EXPECT_FALSE(db->IsValid());
    EXPECT_TRUE(log.HasLine(2, L"CacheDB '" + core::from_path(File()) + L"': database is locked"))
        << core::wide_to_utf8(log.Text());
    EXPECT_FALSE(db->SaveUser(Logic::Friend(L"late@example.com", 1)));  // still held
    other.execute("ROLLBACK");

    // Status 2 is still there, so the locked file was not rebuilt, and the refused save left no
    // row.
    EXPECT_EQ(Query("SELECT user_uid, user_status_id FROM users ORDER BY user_id"),
              (Rows{{"me@example.com", "1"}, {"friend@example.com", "2"}}));
    // The same object recovers by itself once the lock is gone, without being constructed again.
    EXPECT_TRUE(db->SaveUser(Logic::Friend(L"late@example.com", 1)));
    EXPECT_TRUE(db->IsValid());
    EXPECT_EQ(db->LoadUsers().size(), 3U);
}

TEST_F(CacheDatabase, AFolderThatCannotBeMadeFailsConstructionWithACoreException) {
    std::filesystem::create_directories(root_);
    std::ofstream(root_ / "media") << "a file where the media folder should be";
    try {
        Open();
        ADD_FAILURE() << "constructed";
    } catch (const core::invalid_operation_exception&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a core exception: " << e.what();
    }
}

TEST_F(CacheDatabase, DatabaseAndItsFolderBelongToTheUserAlone) {
    // The mask keeps only the nine read, write and execute bits.
    const auto mode = [](const std::filesystem::path& path) {
        return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777U;
    };
    Open()->SaveUser(Logic::Friend(L"friend@example.com", 1));
    EXPECT_EQ(mode(File()), 0600U);
    EXPECT_EQ(mode(File().parent_path()), 0700U);

    // Files of an earlier run with the default modes are made private at the next open.
    ASSERT_EQ(::chmod(File().c_str(), 0644), 0);
    ASSERT_EQ(::chmod(File().parent_path().c_str(), 0755), 0);
    Open();
    EXPECT_EQ(mode(File()), 0600U);
    EXPECT_EQ(mode(File().parent_path()), 0700U);
    // Two users, owner and friend, show that the modes were changed on the existing file and not
    // by making a new one.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM users"), "2");
}

}  // namespace
