// A batch of photos whose copies are being made when the program is killed: every photo of it is
// on record before the first is scaled, so the next start makes the missing copies again from the
// chosen files and offers every photo; a photo whose file is gone too is named to the user, one
// whose file cannot be read now is kept for a later start. The copies made at the start are the
// record's, kept by the storage folder's clean-up, and sent. A batch the store refuses, or with a
// photo that cannot be read, leaves no record waiting.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "core/db/database.h"
#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_jobs.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/upload_batch.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "logic/store/image_services.h"
#include "logic/store/upload_copies.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/service_fixture.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;
using Records = std::vector<std::shared_ptr<Logic::Record>>;

// What the test hands the child program that runs the batch.
constexpr const char* ChildFd = "LUMIVALE_BATCH_CHILD_FD";
constexpr const char* ChildHalt = "LUMIVALE_BATCH_CHILD_HALT";
constexpr const char* ChildAccount = "LUMIVALE_BATCH_CHILD_ACCOUNT";
constexpr const char* ChildFiles = "LUMIVALE_BATCH_CHILD_FILES";

// The program's scaler, until its `haltAt`-th photo: then it says so on `fd` and waits for its
// kill, the photo unscaled.
class HaltingScaler : public Logic::IImageScaler {
public:
    HaltingScaler(std::shared_ptr<Logic::IImageScaler> inner, int haltAt, int fd)
        : Inner(std::move(inner)), HaltAt(haltAt), Fd(fd) {}
    void ResizeAndSave(const std::wstring& source, const std::wstring& target, int width,
                       int height, bool enlarge) override {
        Inner->ResizeAndSave(source, target, width, height, enlarge);
    }
    void CheckPicture(const std::wstring& path) override { Inner->CheckPicture(path); }
    void ResizeAndSaveAll(const std::wstring& source, const std::vector<Target>& targets,
                          bool enlarge) override {
        if (++Calls == HaltAt) {
            const char halted = 'h';
            if (::write(Fd, &halted, 1) == 1) {
                for (;;) {
                    ::pause();
                }
            }
        }
        Inner->ResizeAndSaveAll(source, targets, enlarge);
    }

private:
    std::shared_ptr<Logic::IImageScaler> Inner;
    int HaltAt;
    int Fd;
    std::atomic<int> Calls{0};
};

// Says so on `fd` and waits for its kill when the batch tells that its traces wait for the store.
class HaltWhenKeeping : public Logic::IEventObserver {
public:
    explicit HaltWhenKeeping(int fd) : Fd(fd) {}
    using Logic::IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::RecordPutKeeping& event) override {
        const char halted = 'h';
        if (event.GetIsKeeping() && ::write(Fd, &halted, 1) == 1) {
            for (;;) {
                ::pause();
            }
        }
    }

private:
    int Fd;
};

class UploadBatchKillTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
    }
    void TearDown() override {
        lumivale::test::WaitForQueuedJobs();
        // The copy folders the killed children left in the shared temporary folder: the cases
        // after these, run in the same process, count its folders.
        Logic::RemoveLeftoverUploadCopies();
        provider->ResetUserContext();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    // A child process signs in as the client does and runs the first upload job of the batch,
    // "Finished" having been pressed; it is killed when it starts scaling its `haltAt`-th photo
    // (0: when the batch tells that its traces wait for the store).
    // The child is this test program started again (UploadBatchKillChild below), never a bare
    // fork: a lock another thread held at the fork would stay held in it for good. False when it
    // did not get there.
    bool KillDuringBatch(const lumivale::test::TestAccount& account,
                         const std::vector<std::wstring>& files, int haltAt) {
        lumivale::test::WaitForQueuedJobs();
        int halted[2];
        if (::pipe(halted) != 0) {
            return false;
        }
        std::string chosen;
        for (const auto& file : files) {
            chosen += core::wide_to_utf8(file) + "\n";
        }
        std::vector<std::string> environment = {
            std::string(ChildFd) + "=" + std::to_string(halted[1]),
            std::string(ChildHalt) + "=" + std::to_string(haltAt),
            std::string(ChildAccount) + "=" + account.uid + "\n" + account.password,
            std::string(ChildFiles) + "=" + chosen};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.emplace_back(*entry);
        }
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=UploadBatchKillChild.DISABLED_RunsTheBatch";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
        const pid_t child = ::fork();
        if (child < 0) {
            return false;
        }
        if (child == 0) {
            ::close(halted[0]);
            ::execve(program.c_str(), argv, envp.data());
            ::_exit(127);
        }
        ::close(halted[1]);
        pollfd wait{halted[0], POLLIN, 0};
        char byte = 0;
        const bool reached =
            ::poll(&wait, 1, 120000) == 1 && ::read(halted[0], &byte, 1) == 1 && byte == 'h';
        ::close(halted[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(reached) << "the child never reached photo " << haltAt;
        return reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // The next start of the program: a fresh context of the account, signed in as the client
    // signs in; the waiting uploads it offers.
    Records OfferedAtNextStart(const lumivale::test::TestAccount& account) {
        provider->ResetUserContext();
        provider->ClearRecords();
        context = lumivale::test::SignIn(provider, account.uid, account.password);
        EXPECT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
        return lumivale::test::OfferedUploads(*context);
    }

    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
    std::shared_ptr<Logic::UserContext> context;
};

std::vector<fs::path> Copies(const Logic::Record& record) {
    std::vector<fs::path> copies;
    for (const auto* type : {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
        copies.push_back(core::to_path(record.GetStream(*type)->GetLocalLink()));
    }
    return copies;
}

TEST_F(UploadBatchKillTest, EveryPhotoOfABatchCutShortIsOfferedOrNamedAtTheNextStart) {
    struct Case {
        const char* what;
        int haltAt;    // the photo being scaled when the kill comes (the first job scales its own)
        int goneFile;  // the chosen file deleted before the next start, or -1
        int spoiledFile;  // the chosen file that is no photo at the next start, or -1
    };
    const Case cases[] = {
        {"killed before any photo was scaled", 1, -1, -1},
        {"killed after the first photo's copies were made", 3, -1, -1},
        {"killed after the first photo's copies; the last photo's file gone since", 3, 2, -1},
        {"killed before any photo was scaled; a photo's file unreadable since", 1, -1, 1},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto account =
            service.add_account("batch-kill-" + std::to_string(index++) + "@example.org", "secret");
        std::vector<std::wstring> files;
        std::vector<std::wstring> names;
        for (const char* name : {"k-1.jpg", "k-2.jpg", "k-3.jpg"}) {
            const fs::path file =
                lumivale::test::PrivateHome() / ("case" + std::to_string(index)) / name;
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << lumivale::test::Service::jpeg(320, 240, 5);
            files.push_back(core::from_path(file));
            names.push_back(core::utf8_to_wide(name));
        }

        ASSERT_TRUE(KillDuringBatch(account, files, c.haltAt));
        std::vector<std::wstring> expected = names;
        std::vector<std::wstring> named;
        if (c.goneFile >= 0) {
            fs::remove(core::to_path(files[c.goneFile]));
            expected.erase(expected.begin() + c.goneFile);
            named.push_back(Logic::MissingCopiesText(names[c.goneFile]));
        }
        if (c.spoiledFile >= 0) {
            // A failed read proves nothing: the photo is kept, unoffered, for the next start.
            std::ofstream(core::to_path(files[c.spoiledFile]), std::ios::binary) << "not a photo";
            expected.erase(expected.begin() + c.spoiledFile);
        }

        const Records offered = OfferedAtNextStart(account);
        std::vector<std::wstring> offeredNames;
        for (const auto& record : offered) {
            offeredNames.push_back(Logic::OriginalFileName(*record));
            EXPECT_EQ(record->GetDescription(), L"Batch");
            EXPECT_TRUE(Logic::HasUploadCopies(*record)) << offeredNames.back();
        }
        std::sort(offeredNames.begin(), offeredNames.end());
        EXPECT_EQ(offeredNames, expected);
        EXPECT_EQ(lumivale::test::UploadFailureTexts(*provider), named);

        // The copies made at the start are named by their records: old as they may be, the
        // storage folder's clean-up keeps them.
        for (const auto& record : offered) {
            for (const auto& copy : Copies(*record)) {
                fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::hours(3));
            }
        }
        ASSERT_TRUE(Logic::RecordRemoveExpiredIOReq(provider).Execute());
        for (const auto& record : offered) {
            EXPECT_TRUE(Logic::HasUploadCopies(*record)) << Logic::OriginalFileName(*record);
        }

        // Offered like any other waiting upload, each one is sent once.
        for (const auto& record : offered) {
            EXPECT_TRUE(Logic::RecordPutIOReq(provider, record).Execute());
        }
        EXPECT_EQ(service.store().media_of(account.uid).size(), expected.size());
        EXPECT_EQ(context->GetCacheDatabase()->LoadUploadJobs().size(),
                  c.spoiledFile >= 0 ? 1U : 0U);
        lumivale::test::WaitForQueuedJobs();
    }
}

// A batch whose records the store refuses past its wait (another program holds it) refuses every
// photo, saying that it is kept: nothing is in the store or the storage folder, and the next start
// offers every photo, each then sent once with its title. A photo of a batch that cannot be read
// fails by its own job, its record dropped, and the others are sent; nothing waits afterwards.
TEST_F(UploadBatchKillTest, ABatchRefusedIsKeptAndOneWithAnUnreadablePhotoLeavesNothingWaiting) {
    struct Case {
        const char* what;
        bool storeHeld;               // another program holds the store through the batch
        std::vector<int> unreadable;  // the photos that are no photos
    };
    const Case cases[] = {
        {"the store held by another program", true, {}},
        {"the first photo unreadable", false, {0}},
        {"a later photo unreadable", false, {1}},
        {"no photo readable", false, {0, 1, 2}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto account = service.add_account(
            "batch-refused-" + std::to_string(index++) + "@example.org", "secret");
        provider->ResetUserContext();
        context = lumivale::test::SignIn(provider, account.uid, account.password);
        const auto database = context->GetCacheDatabase();
        database->LoadUploadJobs();  // the file exists from the first use
        std::vector<std::wstring> files;
        std::vector<std::wstring> refused;
        for (int photo = 0; photo < 3; ++photo) {
            const bool readable =
                std::find(c.unreadable.begin(), c.unreadable.end(), photo) == c.unreadable.end();
            const fs::path file = lumivale::test::PrivateHome() /
                                  ("refused" + std::to_string(index)) /
                                  ("r-" + std::to_string(photo) + ".jpg");
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary)
                << (readable ? lumivale::test::Service::jpeg(320, 240, 5)
                             : std::string("not a photo"));
            files.push_back(core::from_path(file));
            if (!readable || c.storeHeld) {
                refused.push_back(files.back());
            }
        }

        Logic::Controller controller(provider);
        {
            std::unique_ptr<core::db::database> other;
            if (c.storeHeld) {
                other = std::make_unique<core::db::database>(
                    core::wide_to_utf8(database->GetDatabasePath()).c_str());
                other->execute("BEGIN EXCLUSIVE");
            }
            controller.RecordPutBatch(files, L"Batch");
            lumivale::test::WaitForQueuedJobs();
            if (other) {
                other->execute("ROLLBACK");
            }
        }

        const auto failed = provider->Events<Logic::Event::RecordPutFailed>();
        std::vector<std::wstring> failedFiles;
        for (const auto& event : failed) {
            if (std::find(files.begin(), files.end(), event.GetFile()) == files.end()) {
                continue;  // an earlier case's
            }
            failedFiles.push_back(event.GetFile());
            if (c.storeHeld) {
                // It names the folder the next sign-in uploads the photo from.
                EXPECT_EQ(event.GetMessage(), Logic::KeptRefusalText(true, event.GetFile()));
                EXPECT_NE(event.GetMessage().find(
                              core::from_path(core::to_path(event.GetFile()).parent_path())),
                          std::wstring::npos);
            }
        }
        std::sort(failedFiles.begin(), failedFiles.end());
        EXPECT_EQ(failedFiles, refused);
        EXPECT_EQ(service.store().media_of(account.uid).size(), files.size() - refused.size());
        EXPECT_TRUE(database->LoadUploadJobs().empty());
        if (c.storeHeld) {
            for (const char* kind : {"original", "thumb"}) {
                const fs::path folder = core::to_path(context->GetStorageFolder()) / kind;
                std::error_code none;
                EXPECT_EQ(
                    std::distance(fs::directory_iterator(folder, none), fs::directory_iterator()),
                    0)
                    << kind;
            }
            const Records offered = OfferedAtNextStart(account);
            std::vector<std::wstring> sources;
            for (const auto& record : offered) {
                sources.push_back(record->GetAttribute(Logic::SourceAttribute));
                EXPECT_EQ(record->GetDescription(), L"Batch");
                EXPECT_TRUE(Logic::RecordPutIOReq(provider, record).Execute());
            }
            std::sort(sources.begin(), sources.end());
            EXPECT_EQ(sources, files);
            EXPECT_EQ(service.store().media_of(account.uid).size(), files.size());
        }
    }
}

// Killed while a batch's traces wait for the store that another program holds: the batch was kept
// beside the store the moment it was handed over, so the next start offers every photo of it, each
// then sent once with its title.
TEST_F(UploadBatchKillTest, ABatchWaitingForAHeldStoreWhenKilledIsOfferedAtTheNextStart) {
    const auto account = service.add_account("batch-held@example.org", "secret");
    provider->ResetUserContext();
    context = lumivale::test::SignIn(provider, account.uid, account.password);
    context->GetCacheDatabase()->LoadUploadJobs();  // the file exists from the first use
    std::vector<std::wstring> files;
    for (const char* name : {"h-1.jpg", "h-2.jpg", "h-3.jpg"}) {
        const fs::path file = lumivale::test::PrivateHome() / "held" / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << lumivale::test::Service::jpeg(320, 240, 7);
        files.push_back(core::from_path(file));
    }
    {
        core::db::database other(
            core::wide_to_utf8(context->GetCacheDatabase()->GetDatabasePath()).c_str());
        other.execute("BEGIN EXCLUSIVE");
        ASSERT_TRUE(KillDuringBatch(account, files, 0));
        other.execute("ROLLBACK");
    }

    const Records offered = OfferedAtNextStart(account);
    std::vector<std::wstring> sources;
    for (const auto& record : offered) {
        sources.push_back(record->GetAttribute(Logic::SourceAttribute));
        EXPECT_EQ(record->GetDescription(), L"Batch");
        EXPECT_TRUE(Logic::HasUploadCopies(*record));
        EXPECT_TRUE(Logic::RecordPutIOReq(provider, record).Execute());
    }
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, files);
    EXPECT_EQ(service.store().media_of(account.uid).size(), files.size());
    EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());
}

// The child program of KillDuringBatch: on the parent's store and service (their places come
// with the environment), it signs in as the client does and runs the batch's first upload job
// until the chosen photo halts it. Skipped when not started as that child.
TEST(UploadBatchKillChild, DISABLED_RunsTheBatch) {
    const char* fd = std::getenv(ChildFd);
    const char* halt = std::getenv(ChildHalt);
    const char* account = std::getenv(ChildAccount);
    const char* chosen = std::getenv(ChildFiles);
    if (fd == nullptr || halt == nullptr || account == nullptr || chosen == nullptr) {
        GTEST_SKIP() << "started only by UploadBatchKillTest";
    }
    std::vector<std::wstring> files;
    std::istringstream lines(chosen);
    for (std::string line; std::getline(lines, line);) {
        files.push_back(core::utf8_to_wide(line));
    }
    const std::string login(account);
    const auto split = login.find('\n');
    ASSERT_NE(split, std::string::npos);
    ASSERT_FALSE(files.empty());
    lumivale::imaging::InstallImageScaler();
    const auto own = RecordingProvider::Create();
    // The parent's home, as the environment names it: no private one of its own.
    auto settings = std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(
        core::utf8_to_wide(login.substr(0, split)), core::utf8_to_wide(login.substr(split + 1))));
    const auto context = std::make_shared<Logic::UserContext>(own, settings);
    own->SetUserContext(context);
    settings->Save();
    Logic::SetImageScaler(
        std::make_shared<HaltingScaler>(Logic::GetImageScaler(), std::atoi(halt), std::atoi(fd)));
    HaltWhenKeeping keeping(std::atoi(fd));
    if (std::atoi(halt) == 0) {
        own->Subscribe(&keeping);
    }
    const auto batch = std::make_shared<Logic::UploadBatch>(files, L"Batch", own);
    Logic::RecordPutIOReq(files[0], L"Batch", batch, own).Execute();
    ::_exit(1);  // never halted: the parent reads no byte
}

}  // namespace
