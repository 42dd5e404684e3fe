// A repair of a damaged cache database that cannot write (a full disk, here a file size limit in a
// child process): every waiting upload it read is named to the user, none vanishes silently.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "logic/model/base_record.h"
#include "logic/model/path_rules.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "tests/logic/records_database_fixture.h"
#include "tests/support/damaged_page.h"

namespace {

using lumivale_test::CacheDatabase;

std::shared_ptr<Logic::Record> Waiting(const std::wstring& owner, const std::wstring& guid,
                                       const std::wstring& name) {
    auto record = std::make_shared<Logic::PhotoRecord>();
    record->SetOwner(owner);
    record->SetGuid(guid);
    record->SetUploadPending(true);
    record->SetAttribute(L"original.name", name);
    for (const auto* type : {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
        auto stream = record->CreateStream(*type);
        record->AddStream(stream);
        stream->SetParent(record);
    }
    return record;
}

// The names a repair in a child process that may write no file past `limit` bytes reports lost,
// one a line; "failed" when the child did not end as expected.
std::string LostInARepairThatCannotWrite(const std::wstring& uid, const std::wstring& media,
                                         rlim_t limit) {
    int out[2];
    if (::pipe(out) != 0) {
        return "failed";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        std::string text;
        {
            Logic::CacheDB db(uid, media);
            for (const auto& name : db.TakeLostUploads()) {
                text += core::wide_to_utf8(name) + "\n";
            }
        }
        const bool written =
            ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return "failed";
    }
    return text;
}

TEST_F(CacheDatabase, ARepairThatCannotWriteNamesEveryWaitingUpload) {
    {
        auto db = Open();
        ASSERT_TRUE(db->SaveRecords(
            {Waiting(Uid, L"local/a", L"Beach.jpg"), Waiting(Uid, L"local/b", L"Dunes.jpg")}));
    }
    lumivale::test::DamagePageOf(File(), "user_record_attributes_idx_1");
    const auto size = std::filesystem::file_size(File());
    ASSERT_GT(size, 16384U);

    EXPECT_EQ(LostInARepairThatCannotWrite(Uid, Media(), 16384),
              core::wide_to_utf8(Logic::PhotoFileName(L"local/a", L"Beach.jpg")) + "\n" +
                  core::wide_to_utf8(Logic::PhotoFileName(L"local/b", L"Dunes.jpg")) + "\n");
}

// A damaged store's waiting uploads, carried over its repair: without the list of waiting uploads
// (its page damaged) the traces tell them, by their mark or by the id the service reserved for
// them, never a finished photo (whose trace attributes were emptied); a repair that lost uploads,
// or kept one without its details, leaves the note that later uploads look their photos up by.
TEST_F(CacheDatabase, ARepairKeepsTheTracedUploadsAndNotesWhatItLost) {
    auto whole = Waiting(Uid, L"local/a", L"Beach.jpg");
    whole->SetAttribute(L"upload.waiting", L"true");
    whole->SetAttribute(L"upload.source", L"/home/me/Beach.jpg");
    auto reserved = Waiting(Uid, L"local/b", L"Dunes.jpg");
    reserved->SetAttribute(L"upload.source", L"/home/me/Dunes.jpg");
    reserved->SetAttribute(L"upload.guid", L"m-0002");
    reserved->SetAttribute(L"upload.committed", L"true");
    auto finished = Waiting(Uid, L"m-0003", L"Cliffs.jpg");
    finished->SetUploadPending(false);
    finished->SetAttribute(L"upload.waiting", L"");
    finished->SetAttribute(L"upload.guid", L"");
    finished->SetAttribute(L"upload.committed", L"");
    struct Case {
        const char* damaged;
        std::vector<std::shared_ptr<Logic::Record>> records;
        std::vector<std::wstring> kept;  // the guids of the waiting uploads after the repair
        bool lost;
        bool noted;
    };
    const Case cases[] = {
        {"upload_jobs", {whole, finished}, {L"local/a"}, false, false},
        {"upload_jobs", {whole, reserved, finished}, {L"local/a", L"local/b"}, false, true},
        {"user_records", {whole}, {}, true, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(item.damaged) + ", " + std::to_string(item.records.size()) +
                     " records");
        std::filesystem::remove_all(root_ / "media");
        {
            auto db = Open();
            ASSERT_TRUE(db->SaveRecords(item.records));
        }
        lumivale::test::DamagePageOf(File(), item.damaged);
        auto db = Open();
        std::vector<std::wstring> kept;
        for (const auto& record : db->LoadUploadJobs()) {
            kept.push_back(record->GetGuid());
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, item.kept);
        EXPECT_EQ(!db->TakeLostUploads().empty(), item.lost);
        EXPECT_EQ(db->RepairedLately(), item.noted);
    }
}

}  // namespace
