// The three programs on the stores of two accounts in one home: the command-line client's uploads
// killed at moments a fixed seed draws (while the copies and the trace are written, a few
// milliseconds after any of its requests reached the service, or while the service holds one),
// then finished by the same command, by the client's upload path in this process after a start,
// or by both in either order, with the screensaver's sign-in between. Afterwards every photo handed
// over (a command kept its trace or said it was uploaded, or was run again for it) is on its own
// account's service listing once, with its name and title, or was named to the user, and one cut
// off before it kept anything is not on the service; nothing waits; every file left in a store is
// named by its database once the orphan rule has run past its grace; and nothing of one account is
// in the other's listing or store.
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/store/cache_database.h"
#include "logic/store/record_cache.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"
#include "tests/tools/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;

// One of the two accounts: its photos are named after its tag and drawn landscape (first) or
// portrait (second), so that a copy or a listed photo tells whose it is.
struct Owner {
    lumivale::test::TestAccount account;
    std::string tag;
    bool landscape = true;
    fs::path store;      // the account's storage folder
    std::wstring media;  // the media folder its database is found under
};

class UploadStressTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
        folder = lumivale::test::PrivateHome() / "stress";
        fs::create_directories(folder);
        owners[0] = {service.add_account("stress@example.org", "secret"), "a", true, {}, {}};
        owners[1] = {service.add_account("stress-other@example.org", "other"), "b", false, {}, {}};
        for (Owner& owner : owners) {
            const auto context = lumivale::test::SignIn(RecordingProvider::Create(),
                                                        owner.account.uid, owner.account.password);
            owner.store = core::to_path(context->GetStorageFolder());
            owner.media = context->GetSettings()->MediaFolder;
        }
    }
    void TearDown() override {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    static std::vector<std::string> Upload(const Owner& owner, const fs::path& file,
                                           const std::string& title) {
        return {"--user", owner.account.uid, "upload", file.string(), title};
    }

    // The command killed while the service holds its request to the operation, which the service
    // then carries out.
    void KilledWhileHeld(const Owner& owner, const std::vector<std::string>& args,
                         const std::string& operation, lumivale::test::CliRun& run) {
        service.fail(lumivale::test::FaultKind::stall, operation, 1);
        {
            lumivale::test::CliChild child(args, owner.account.password, folder);
            ASSERT_TRUE(service.wait_for_stalls(1));
            run = child.Kill();
        }
        service.clear_faults();
        service.release_stalls();
    }

    // The command killed `delay` after its moment came: `requests` of its requests reached the
    // service or, with none, a new copy appeared in the store. A command that ends first is not
    // killed.
    void KilledAfter(const Owner& owner, const std::vector<std::string>& args, std::size_t requests,
                     std::chrono::microseconds delay, lumivale::test::CliRun& run) {
        const std::size_t before = service.request_count();
        const std::size_t copies = Files(owner.store / "original").size();
        lumivale::test::CliChild child(args, owner.account.password, folder);
        const auto guard = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(lumivale::test::kHangGuardMs);
        const auto came = [&] {
            return requests == 0 ? Files(owner.store / "original").size() > copies
                                 : service.request_count() >= before + requests;
        };
        while (child.Running() && !came()) {
            ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the command hangs";
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        std::this_thread::sleep_for(delay);
        run = child.Kill();
    }

    // Whether the photo's trace waits in the owner's store.
    static bool Traced(const Owner& owner, const fs::path& file) {
        for (const auto& record :
             Logic::CacheDB(core::utf8_to_wide(owner.account.uid), owner.media).LoadUploadJobs()) {
            if (core::to_path(record->GetAttribute(Logic::SourceAttribute)) ==
                file.lexically_normal()) {
                return true;
            }
        }
        return false;
    }

    // The command run to its end; what it said of a failure counts as told.
    void CliFinishes(const Owner& owner, const std::vector<std::string>& args) {
        const auto run = lumivale::test::CliChild(args, owner.account.password, folder).Wait();
        told += core::utf8_to_wide(run.err) + L"\n";
    }

    // The client starts (a sign-in of a new context over the store) and finishes what it offers.
    void ClientFinishes(const Owner& owner) {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        const auto context =
            lumivale::test::SignIn(provider, owner.account.uid, owner.account.password);
        ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
        for (const auto& record : context->GetCacheDatabase()->LoadUploadJobs()) {
            const auto held = context->FindRecord(record);
            if (!held->IsEmpty() && held->IsUploadPending()) {
                Logic::RecordPutIOReq(provider, held).Execute();
            }
        }
        for (const auto& event : provider->Events<Ev::RecordPutFailed>()) {
            told += event.GetMessage() + L"\n";
        }
        provider->ClearRecords();
    }

    // The screensaver signs in to the same account over the same store.
    void SaverSignsIn(const Owner& owner) {
        auto saver = RecordingProvider::Create();
        const auto context =
            lumivale::test::SignIn(saver, owner.account.uid, owner.account.password);
        EXPECT_TRUE(lumivale::test::StartAsTheProgramStarts(context, saver));
        saver->ResetUserContext();
    }

    static std::vector<fs::path> Files(const fs::path& where) {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::directory_iterator entry(where, error), end; !error && entry != end;
             entry.increment(error)) {
            files.push_back(entry->path());
        }
        return files;
    }

    // The store of the owner, signed in once more, after the orphan rule ran as it would once
    // its grace has passed: every photo file left is named by a record or waiting upload of the
    // database, and each is drawn the owner's way.
    void CheckStore(const Owner& owner) {
        SCOPED_TRACE(owner.account.uid);
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        const auto context =
            lumivale::test::SignIn(provider, owner.account.uid, owner.account.password);
        const auto database = context->GetCacheDatabase();
        EXPECT_TRUE(database->LoadUploadJobs().empty());
        context->GetRecords()->RemoveOrphaned(
            database.get(), fs::file_time_type::clock::now() +
                                Logic::RecordLocalCache::OrphanGrace + std::chrono::minutes(1));
        for (const char* kind : {"original", "thumb"}) {
            for (const auto& file : Files(owner.store / kind)) {
                EXPECT_EQ(database->NamedFiles({core::from_path(file.filename())}),
                          std::vector<bool>{true})
                    << file << " is named by nothing in the store";
                const auto size =
                    lumivale::test::Service::jpeg_size(lumivale::test::ReadFile(file));
                EXPECT_EQ(size.width > size.height, owner.landscape)
                    << file << " is another account's photo";
            }
        }
        provider->ResetUserContext();
    }

    std::array<Owner, 2> owners;
    fs::path folder;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
    std::wstring told;  // what the client and the command said of failed or dropped uploads
};

TEST_F(UploadStressTest, ProgramsSharingOneStoreEndWithEachPhotoOnceOrNamed) {
    const char* const held[] = {"/putmedia", "/storage/", "/commitmedia",
                                "/xml/1.0/updatedescription"};
    // A fixed seed; LUMIVALE_STRESS_SEED tries another.
    const char* seed = std::getenv("LUMIVALE_STRESS_SEED");
    std::mt19937 random(seed != nullptr ? static_cast<unsigned>(std::stoul(seed)) : 20261214U);
    // A fresh upload makes 5 requests: the reservation, the two files, the commit, the title.
    constexpr std::size_t Requests = 5;
    constexpr int Photos = 10;
    std::array<std::string, Photos> how;  // each photo's kill and finish, for a failure's trace
    std::array<bool, Photos> handed{};    // whether any program was given the photo to keep
    for (int index = 0; index < Photos; ++index) {
        const Owner& owner = owners[index % 2];
        const std::string name = owner.tag + "-stress-" + std::to_string(index) + ".jpg";
        const fs::path file = folder / name;
        std::ofstream(file, std::ios::binary) << lumivale::test::Service::jpeg(
            owner.landscape ? 320 : 240, owner.landscape ? 240 : 320,
            static_cast<unsigned>(index + 1));
        const auto args = Upload(owner, file, "Title " + std::to_string(index));
        SCOPED_TRACE(name);
        const std::size_t moment = random() % (Requests + 2);
        lumivale::test::CliRun run;
        if (moment > Requests) {
            const char* operation = held[random() % 4];
            how[index] = std::string("killed while the service held ") + operation;
            ASSERT_NO_FATAL_FAILURE(KilledWhileHeld(owner, args, operation, run));
        } else {
            // Up to 3 ms after a copy appears, up to 15 ms after a request arrived.
            const auto delay = std::chrono::microseconds(random() % (moment == 0 ? 3000 : 15000));
            how[index] = "killed " + std::to_string(delay.count()) + " us after " +
                         (moment == 0 ? "a copy" : "request " + std::to_string(moment));
            ASSERT_NO_FATAL_FAILURE(KilledAfter(owner, args, moment, delay, run));
        }
        // The killed command had taken the photo over when its trace waits or it said the photo
        // was uploaded; one cut off before either kept nothing and claimed nothing. One that said
        // so and left no trace had ended: running it again would be a second upload on purpose.
        const bool traced = Traced(owner, file);
        const bool said = run.out.find("Uploaded") != std::string::npos;
        handed[index] = traced || said;
        if (random() % 2 == 0) {
            const Owner& saver = owners[random() % 2];
            how[index] += ", the saver signed in to " + saver.tag;
            SaverSignsIn(saver);
        }
        const unsigned finish = random() % 3;
        const bool again = finish != 1 && !(said && !traced);
        how[index] += std::string(", finished by ") +
                      (finish == 0   ? "the command"
                       : finish == 1 ? "the client"
                                     : "both") +
                      (finish != 1 && !again ? " (the command had ended: not run again)" : "");
        handed[index] = handed[index] || again;
        switch (finish) {
            case 0:
                if (again) {
                    CliFinishes(owner, args);
                }
                break;
            case 1:
                ClientFinishes(owner);
                break;
            default:
                ClientFinishes(owner);
                if (again) {
                    CliFinishes(owner, args);
                }
                break;
        }
    }
    for (const Owner& owner : owners) {
        ClientFinishes(owner);
    }

    for (int index = 0; index < Photos; ++index) {
        const Owner& owner = owners[index % 2];
        const Owner& other = owners[(index + 1) % 2];
        const std::string name = owner.tag + "-stress-" + std::to_string(index) + ".jpg";
        SCOPED_TRACE(name + ": " + how[index]);
        int listed = 0;
        for (const auto& item : service.store().media_of(owner.account.uid)) {
            if (item.attributes.count("original.name") != 0 &&
                item.attributes.at("original.name") == name) {
                ++listed;
                EXPECT_EQ(item.description, "Title " + std::to_string(index));
            }
        }
        const bool named = told.find(core::utf8_to_wide(name)) != std::wstring::npos;
        if (handed[index]) {
            EXPECT_TRUE(listed == 1 || (listed == 0 && named))
                << listed << " listed; told: " << core::wide_to_utf8(told);
        } else {
            EXPECT_EQ(listed, 0) << "sent with no trace kept";
        }
        for (const auto& item : service.store().media_of(other.account.uid)) {
            EXPECT_TRUE(item.attributes.count("original.name") == 0 ||
                        item.attributes.at("original.name") != name)
                << "listed for " << other.account.uid;
        }
    }
    for (const Owner& owner : owners) {
        for (const auto& item : service.store().media_of(owner.account.uid)) {
            const auto size = lumivale::test::Service::jpeg_size(item.files.at("original"));
            EXPECT_EQ(size.width > size.height, owner.landscape)
                << item.guid << " of " << owner.account.uid << " is another account's photo";
        }
        CheckStore(owner);
    }
}

}  // namespace
