// lumivale-cli upload cut off at every step (killed, timed out, its answer lost) and the same
// command run again: the service ends with that one photo and its title, the account's store with
// no waiting upload, the temporary folder with no upload copies; every message says what is on
// the service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "logic/store/cache_database.h"
#include "tests/support/damaged_page.h"
#include "tests/support/service_fixture.h"
#include "tests/tools/cli_runner.h"

namespace lumivale::test {
namespace {

namespace fs = std::filesystem;

constexpr char Title[] = "Harbour";

class CliUpload : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        home_ = service.temp_dir() / "home";
        temp_ = service.temp_dir() / "tmp";
        fs::create_directories(home_);
        fs::create_directories(temp_);
    }

    // A private home and temporary folder for the child; the account's store is in the home.
    CliChild::Environment Environment(const std::string& timeout_ms = {}) const {
        CliChild::Environment env{{"HOME", home_.string()},
                                  {"XDG_DATA_HOME", (home_ / "data").string()},
                                  {"XDG_CONFIG_HOME", (home_ / "config").string()},
                                  {"TMPDIR", temp_.string()}};
        if (!timeout_ms.empty()) {
            env["LUMIVALE_CALL_TIMEOUT_MS"] = timeout_ms;
        }
        return env;
    }

    // A new account and a photo file of its own.
    std::string NewAccount(const std::string& name, unsigned seed) {
        const std::string uid = name + "@example.org";
        service.add_account(uid, "pa55");
        file_ = service.temp_dir() / (name + ".jpg");
        std::ofstream(file_, std::ios::binary) << Service::jpeg(640, 480, seed);
        return uid;
    }

    // The upload killed while the service holds its request to the operation; the service then
    // carries the request out.
    void KilledAt(const std::string& uid, const std::string& operation) {
        service.fail(FaultKind::stall, operation, 1);
        {
            CliChild child(Upload(uid), "pa55", service.temp_dir(), Environment());
            ASSERT_TRUE(service.wait_for_stalls(1));
            child.Kill();
        }
        service.clear_faults();
        service.release_stalls();
    }

    std::vector<std::string> Upload(const std::string& uid) const {
        return {"--user", uid, "upload", file_.string(), Title};
    }

    CliRun Run(const std::string& uid, const std::string& timeout_ms = {}) {
        return CliChild(Upload(uid), "pa55", service.temp_dir(), Environment(timeout_ms)).Wait();
    }

    // The account's media on the service, reserved ones too.
    std::vector<service::MediaInfo> Reserved(const std::string& uid) {
        return service.store().with([&](service::State& state) {
            std::vector<service::MediaInfo> out;
            for (const auto& [guid, media] : state.media) {
                if (media.owner == uid) {
                    out.push_back(media);
                }
            }
            return out;
        });
    }

    std::vector<service::MediaInfo> Committed(const std::string& uid) {
        return service.store().media_of(uid);
    }

    // The uploads waiting in the account's store (in the program's pictures folder of the child's
    // home).
    std::size_t Waiting(const std::string& uid) const {
        Logic::CacheDB store(core::utf8_to_wide(uid),
                             core::from_path(home_ / "Pictures" / "Lumivale"));
        return store.LoadUploadJobs().size();
    }

    std::size_t Folders(const std::string& prefix) const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(temp_)) {
            count += entry.path().filename().string().rfind(prefix, 0) == 0 ? 1U : 0U;
        }
        return count;
    }
    std::size_t CopyFolders() const { return Folders("lumivale-upload-"); }

    // A copy folder as a run killed while scaling leaves it, and the scratch folder (its
    // listings) of a run killed later.
    void PlantDeadCopies() const {
        fs::create_directories(temp_ / "lumivale-upload-Dead01");
        std::ofstream(temp_ / "lumivale-upload-Dead01" / "original_dead.jpg") << "x";
        fs::create_directories(temp_ / "lumivale-cli-Dead01" / "metadata");
        std::ofstream(temp_ / "lumivale-cli-Dead01" / "metadata" / "listing.xml") << "x";
    }

    // The one photo on the service, with its title, nothing waiting and no copies left.
    void ExpectOnePhotoFinished(const std::string& uid, const CliRun& run) {
        const auto committed = Committed(uid);
        ASSERT_EQ(committed.size(), 1U) << run.err;
        EXPECT_EQ(committed[0].description, Title);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out,
                  "Uploaded " + file_.filename().string() + " as " + committed[0].guid + "\n");
        EXPECT_EQ(Waiting(uid), 0U);
        EXPECT_EQ(CopyFolders(), 0U);
        EXPECT_EQ(Folders("lumivale-cli-"), 0U);
    }

    fs::path home_;
    fs::path temp_;
    fs::path file_;
};

// Waits until the service has carried out a released request (a guard of minutes against a hang).
bool WaitFor(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The scratch folders that killed runs left go at the next run; one that a live run holds stays.
TEST_F(CliUpload, ARunRemovesOnlyTheScratchFoldersOfDeadRuns) {
    const std::string uid = NewAccount("scratch", 3);
    PlantDeadCopies();
    const fs::path live = temp_ / "lumivale-cli-Live01";
    fs::create_directories(live / "metadata");
    const int held = ::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const CliRun run =
        CliChild({"--user", uid, "photos"}, "pa55", service.temp_dir(), Environment()).Wait();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(fs::exists(temp_ / "lumivale-cli-Dead01"));
    EXPECT_TRUE(fs::exists(live / "metadata"));
    EXPECT_EQ(Folders("lumivale-cli-"), 1U);
    ::close(held);
}

#ifdef LUMIVALE_CLI_IMAGING

// Killed while each request is at the service, which carries it out after the kill: the same
// command then finishes that upload. Most telling are the commit and the title, which the
// service holds while the program that sent them is gone.
TEST_F(CliUpload, KilledAtEachStepTheSameCommandFinishesThatOnePhoto) {
    struct Step {
        const char* name;
        const char* operation;
        std::function<bool(const std::vector<service::MediaInfo>&)> carried_out;
    };
    const std::vector<Step> steps{
        {"reservation", "/putmedia", [](const auto& media) { return media.size() == 1; }},
        {"file", "/storage/",
         [](const auto& media) { return media.size() == 1 && !media[0].files.empty(); }},
        {"commit", "/commitmedia",
         [](const auto& media) { return media.size() == 1 && media[0].committed; }},
        {"title", "/xml/1.0/updatedescription",
         [](const auto& media) { return media.size() == 1 && media[0].description == Title; }},
    };
    unsigned seed = 11;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string uid = NewAccount(std::string("kill-") + step.name, ++seed);
        service.fail(FaultKind::stall, step.operation, 1);
        {
            CliChild child(Upload(uid), "pa55", service.temp_dir(), Environment());
            ASSERT_TRUE(service.wait_for_stalls(1));
            EXPECT_EQ(child.Kill().exit_code, 128 + SIGKILL);
        }
        service.release_stalls();
        ASSERT_TRUE(WaitFor([&] { return step.carried_out(Reserved(uid)); }));
        EXPECT_EQ(Waiting(uid), 1U) << "the killed run left its trace";
        PlantDeadCopies();

        ExpectOnePhotoFinished(uid, Run(uid));
        service.clear_faults();
    }
}

// The service carries the request out but its answer never arrives: the upload checks what the
// service has before it reports, and ends with the one photo and its title in a single run.
TEST_F(CliUpload, LostAnswersAreCheckedAgainstTheService) {
    struct Lost {
        const char* name;
        std::vector<Fault> faults;
    };
    const std::vector<Lost> cases{
        {"commit", {Service::fault_for(FaultKind::lost_reply, "/commitmedia", 1)}},
        // The title went through; a deletion would fail too, so a wrong guess that the title
        // was not set would show.
        {"title",
         {Service::fault_for(FaultKind::lost_reply, "/xml/1.0/updatedescription", 1),
          [] {
              auto refused = Service::fault_for(FaultKind::status, "/deletemedia");
              refused.status = 500;
              return refused;
          }()}},
    };
    unsigned seed = 31;
    for (const auto& lost : cases) {
        SCOPED_TRACE(lost.name);
        const std::string uid = NewAccount(std::string("lost-") + lost.name, ++seed);
        for (const auto& fault : lost.faults) {
            service.add_fault(fault);
        }
        ExpectOnePhotoFinished(uid, Run(uid));
        service.clear_faults();
    }
}

// A commit the service holds past the call's time-out: the run says the photo is not listed yet
// and that the same command finishes it; once the service has committed it, the same command
// gives it its title without sending it again.
TEST_F(CliUpload, ATimedOutCommitIsFinishedByTheSameCommand) {
    const std::string uid = NewAccount("paused", 51);
    service.fail(FaultKind::stall, "/commitmedia", 1);
    const CliRun timed_out = Run(uid, "3000");
    EXPECT_EQ(timed_out.exit_code, 1);
    EXPECT_EQ(timed_out.out, "");
    EXPECT_NE(timed_out.err.find("Committing the upload failed"), std::string::npos)
        << timed_out.err;
    EXPECT_NE(timed_out.err.find("The service does not list paused.jpg now"), std::string::npos)
        << timed_out.err;
    EXPECT_NE(timed_out.err.find("Run the same command again"), std::string::npos) << timed_out.err;
    EXPECT_EQ(Waiting(uid), 1U);

    service.release_stalls();
    ASSERT_TRUE(WaitFor([&] { return Committed(uid).size() == 1; }));
    ExpectOnePhotoFinished(uid, Run(uid));
}

// An earlier run's photo is on the service: killed after its reservation and then finished by the
// client (from the trace the command left, under a reservation of its own), or killed while the
// service committed it. The same command run again sends nothing and says where the photo is; it
// gives the photo its title where the photo has none there, and a title given on the service since
// stays. A run after that is a new upload.
TEST_F(CliUpload, AnEarlierRunsPhotoIsNotSentAgainAndKeepsATitleGivenSince) {
    struct Case {
        const char* what;
        const char* killedAt;
        bool finishedByClient;
        const char* given;  // the photo's title on the service before the run
        const char* ends;
    };
    const Case cases[] = {
        {"finished by the client, untitled", "/storage/", true, "", Title},
        {"finished by the client, titled since", "/storage/", true, "Given since", "Given since"},
        {"committed, titled since", "/commitmedia", false, "Given since", "Given since"},
    };
    unsigned seed = 71;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string uid = NewAccount("finished-elsewhere-" + std::to_string(seed), seed);
        ++seed;
        ASSERT_NO_FATAL_FAILURE(KilledAt(uid, item.killedAt));
        std::string guid;
        if (item.finishedByClient) {
            // What the client's finishing leaves: the photo on the service under its own id, and
            // the trace's record finished under that id.
            guid =
                service.add_photo(uid, item.given, {{"original.name", file_.filename().string()}});
            Logic::CacheDB store(core::utf8_to_wide(uid),
                                 core::from_path(home_ / "Pictures" / "Lumivale"));
            const auto waiting = store.LoadUploadJobs();
            ASSERT_EQ(waiting.size(), 1U);
            const auto& record = waiting[0];
            ASSERT_TRUE(store.SetRecordGuid(record->GetGuid(), core::utf8_to_wide(guid)));
            record->SetGuid(core::utf8_to_wide(guid));
            record->SetUploadPending(false);
            record->SetAttribute(L"upload.guid", L"");
            record->SetAttribute(L"upload.committed", L"");
            ASSERT_TRUE(store.SaveRecords({record}));
        } else {
            ASSERT_TRUE(WaitFor([&] { return Committed(uid).size() == 1; }));
            guid = Committed(uid)[0].guid;
            service.store().with(
                [&](service::State& state) { state.media.at(guid).description = item.given; });
        }
        service.clear_requests();
        const CliRun again = Run(uid);
        EXPECT_EQ(again.exit_code, 0) << again.err;
        EXPECT_EQ(again.out, "Uploaded " + file_.filename().string() + " as " + guid + "\n");
        EXPECT_TRUE(service.requests_to("/putmedia").empty());
        const auto committed = Committed(uid);
        ASSERT_EQ(committed.size(), 1U);
        EXPECT_EQ(committed[0].description, item.ends);
        EXPECT_EQ(Waiting(uid), 0U);

        const CliRun later = Run(uid);
        EXPECT_EQ(later.exit_code, 0) << later.err;
        EXPECT_EQ(Committed(uid).size(), 2U);
    }
}

// A batch the client kept beside the store, having ended before it was recorded there: the
// command's start folds it into the store and removes the file; the command's own file, one of
// the batch's photos, is finished by this run (its folded trace found by its source), and the
// other photo stays waiting for the client, with the batch's title.
TEST_F(CliUpload, ABatchTheClientKeptIsFoldedInAndTheCommandFinishesItsOwnPhoto) {
    const std::string uid = NewAccount("kept-batch", 73);
    const fs::path other = service.temp_dir() / "kept-other.jpg";
    std::ofstream(other, std::ios::binary) << Service::jpeg(320, 240, 74);
    const fs::path metadata = home_ / "Pictures" / "Lumivale" / uid / "metadata";
    fs::create_directories(metadata);
    const fs::path kept = metadata / (uid + ".db.batch-left");
    std::ofstream(kept, std::ios::binary)
        << "lumivale-upload-batch 1\ntitle\t" << Title << "\nphoto\t/" << uid
        << "/2026-12-15/photo/kept-1\t" << fs::absolute(file_).lexically_normal().string()
        << "\nphoto\t/" << uid << "/2026-12-15/photo/kept-2\t"
        << fs::absolute(other).lexically_normal().string() << "\nend\n";

    const CliRun run = Run(uid);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto committed = Committed(uid);
    ASSERT_EQ(committed.size(), 1U) << run.err;
    EXPECT_EQ(committed[0].description, Title);
    EXPECT_FALSE(fs::exists(kept));
    Logic::CacheDB store(core::utf8_to_wide(uid), core::from_path(home_ / "Pictures" / "Lumivale"));
    const auto waiting = store.LoadUploadJobs();
    ASSERT_EQ(waiting.size(), 1U);
    EXPECT_EQ(waiting[0]->GetAttribute(L"original.name"), L"kept-other.jpg");
    EXPECT_EQ(waiting[0]->GetDescription(), core::utf8_to_wide(Title));
}

// A batch the client kept whose other photo's file is gone since: the command's fold names that
// file on its error output and leaves no trace of it waiting; its own photo is sent.
TEST_F(CliUpload, AKeptPhotoWhoseFileIsGoneIsNamedByTheFold) {
    const std::string uid = NewAccount("kept-gone", 75);
    const fs::path gone = fs::absolute(service.temp_dir() / "gone" / "kept-gone.jpg");
    const fs::path metadata = home_ / "Pictures" / "Lumivale" / uid / "metadata";
    fs::create_directories(metadata);
    const fs::path kept = metadata / (uid + ".db.batch-left");
    std::ofstream(kept, std::ios::binary)
        << "lumivale-upload-batch 1\ntitle\t" << Title << "\nphoto\t/" << uid
        << "/2026-12-15/photo/kept-1\t" << gone.lexically_normal().string() << "\nend\n";

    const CliRun run = Run(uid);
    ExpectOnePhotoFinished(uid, run);
    EXPECT_NE(run.err.find("The waiting upload of kept-gone.jpg was dropped: its file " +
                           gone.lexically_normal().string() + " is gone."),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(kept));
}

// Killed once the service had the photo with its title, and then a page of the store damaged: the
// repair cannot carry the trace over whole (or finds it by its marks without the list of waiting
// uploads), and the same command run again finds the photo on the service instead of sending a
// second copy, telling nobody to add it again; nothing is left waiting for the client to send.
TEST_F(CliUpload, ATraceADamagedStoreLostIsReconciledWithTheService) {
    unsigned seed = 81;
    // The last: nothing of the trace can be read, and the repair says that uploads were lost.
    const std::vector<std::vector<const char*>> cases = {
        {"user_record_attributes"}, {"upload_jobs"}, {"upload_jobs", "user_record_attributes"}};
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.back());
        ++seed;
        const std::string uid = NewAccount("damaged-" + std::to_string(seed), seed);
        ASSERT_NO_FATAL_FAILURE(KilledAt(uid, "/xml/1.0/updatedescription"));
        ASSERT_TRUE(WaitFor([&] {
            const auto media = Committed(uid);
            return media.size() == 1 && media[0].description == Title;
        }));
        ASSERT_EQ(Waiting(uid), 1U);
        for (const char* table : damaged) {
            DamagePageOf(home_ / "Pictures" / "Lumivale" / uid / "metadata" / (uid + ".db"), table);
        }

        const CliRun again = Run(uid);
        ExpectOnePhotoFinished(uid, again);
        EXPECT_EQ(again.err.find("again"), std::string::npos) << again.err;
    }
}

// Copies in the account's storage folder that no record names, as runs killed between writing
// them and their trace (or between dropping the trace and them) leave: an account only this
// command uploads to loses those past the grace of a run still writing them, and keeps the others.
TEST_F(CliUpload, CopiesOfKilledRunsThatNoRecordNamesGo) {
    const std::string uid = NewAccount("unnamed-copies", 91);
    const CliRun first = Run(uid);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const fs::path storage = home_ / "Pictures" / "Lumivale" / uid;
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const char* kind : {"original", "thumb"}) {
        fs::create_directories(storage / kind);
        for (const char* name : {"killed.jpg", "writing.jpg"}) {
            std::ofstream(storage / kind / name, std::ios::binary) << Service::jpeg(32, 24, 1);
        }
        fs::last_write_time(storage / kind / "killed.jpg", old);
    }

    const CliRun again = Run(uid);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    for (const char* kind : {"original", "thumb"}) {
        EXPECT_FALSE(fs::exists(storage / kind / "killed.jpg")) << kind;
        EXPECT_TRUE(fs::exists(storage / kind / "writing.jpg")) << kind;
    }
}

// A reservation or a transfer the service refuses, or a refused title (the photo is deleted
// again): the run says what is on the service, and nothing of the upload is left waiting in the
// store, which the client would otherwise offer.
TEST_F(CliUpload, AFailedUploadLeavesNothingWaiting) {
    struct Failure {
        const char* operation;
        const char* told;
    };
    const Failure failures[] = {
        {"/putmedia", "is not on the service"},
        {"/storage/", "is not on the service"},
        {"/xml/1.0/updatedescription", "The uploaded photo was deleted again."},
    };
    unsigned seed = 61;
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.operation);
        ++seed;
        const std::string uid = NewAccount("refused-" + std::to_string(seed), seed);
        service.fail_with_status(500, failure.operation, 1);
        const CliRun run = Run(uid);
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_NE(run.err.find(failure.told), std::string::npos) << run.err;
        EXPECT_TRUE(Committed(uid).empty());
        EXPECT_EQ(Waiting(uid), 0U);
        EXPECT_EQ(CopyFolders(), 0U);
        service.clear_faults();
    }
}

#endif  // LUMIVALE_CLI_IMAGING

}  // namespace
}  // namespace lumivale::test
