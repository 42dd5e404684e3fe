// The three programs on one account's store: the command-line client's uploads killed while the
// service holds one of their requests (chosen by a fixed seed), then finished by the same command,
// by the client's upload path in this process after a start, or by both in either order, with the
// screensaver's sign-in between. Afterwards every photo is on the service once, with its name and
// title, or was named to the user; nothing waits in the store.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/record_put.h"
#include "logic/model/record.h"
#include "logic/store/cache_database.h"
#include "tests/controller/signed_in.h"
#include "tests/support/service_fixture.h"
#include "tests/tools/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;

class UploadStressTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
        account = service.add_account("stress@example.org", "secret");
        folder = lumivale::test::PrivateHome() / "stress";
        fs::create_directories(folder);
    }
    void TearDown() override {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    std::vector<std::string> Upload(const fs::path& file, const std::string& title) const {
        return {"--user", account.uid, "upload", file.string(), title};
    }

    // The command killed while the service holds its request to the operation, which the service
    // then carries out.
    void KilledAt(const std::vector<std::string>& args, const std::string& operation) {
        service.fail(lumivale::test::FaultKind::stall, operation, 1);
        {
            lumivale::test::CliChild child(args, account.password, folder);
            ASSERT_TRUE(service.wait_for_stalls(1));
            child.Kill();
        }
        service.clear_faults();
        service.release_stalls();
    }

    // The client starts (a sign-in of a new context over the store) and finishes what it offers.
    void ClientFinishes() {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        const auto context = lumivale::test::SignIn(provider, account.uid, account.password);
        ASSERT_TRUE(Logic::AccountLoginIOReq(context, provider).Execute());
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
    void SaverSignsIn() {
        auto saver = RecordingProvider::Create();
        const auto context = lumivale::test::SignIn(saver, account.uid, account.password);
        EXPECT_TRUE(Logic::AccountLoginIOReq(context, saver).Execute());
        saver->ResetUserContext();
    }

    lumivale::test::TestAccount account;
    fs::path folder;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
    std::wstring told;  // what the client said of failed or dropped uploads
};

TEST_F(UploadStressTest, ProgramsSharingOneStoreEndWithEachPhotoOnceOrNamed) {
    const char* const held[] = {"/putmedia", "/storage/", "/commitmedia",
                                "/xml/1.0/updatedescription"};
    // A fixed seed; LUMIVALE_STRESS_SEED tries another.
    const char* seed = std::getenv("LUMIVALE_STRESS_SEED");
    std::mt19937 random(seed != nullptr ? static_cast<unsigned>(std::stoul(seed)) : 20261214U);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    constexpr int Photos = 8;
    for (int index = 0; index < Photos && std::chrono::steady_clock::now() < limit; ++index) {
        const std::string name = "stress-" + std::to_string(index) + ".jpg";
        const fs::path file = folder / name;
        std::ofstream(file, std::ios::binary)
            << lumivale::test::Service::jpeg(320, 240, static_cast<unsigned>(index + 1));
        const std::string title = "Title " + std::to_string(index);
        const auto args = Upload(file, title);
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(KilledAt(args, held[random() % 4]));
        if (random() % 2 == 0) {
            SaverSignsIn();
        }
        switch (random() % 3) {
            case 0:
                lumivale::test::CliChild(args, account.password, folder).Wait();
                break;
            case 1:
                ClientFinishes();
                break;
            default:
                ClientFinishes();
                lumivale::test::CliChild(args, account.password, folder).Wait();
                break;
        }
    }
    ClientFinishes();

    const auto media = service.store().media_of(account.uid);
    for (int index = 0; index < Photos; ++index) {
        const std::string name = "stress-" + std::to_string(index) + ".jpg";
        SCOPED_TRACE(name);
        int listed = 0;
        for (const auto& item : media) {
            if (item.attributes.count("original.name") != 0 &&
                item.attributes.at("original.name") == name) {
                ++listed;
                EXPECT_EQ(item.description, "Title " + std::to_string(index));
            }
        }
        const bool named = told.find(core::utf8_to_wide(name)) != std::wstring::npos;
        EXPECT_TRUE(listed == 1 || (listed == 0 && named)) << listed;
    }
    EXPECT_TRUE(Logic::CacheDB(core::utf8_to_wide(account.uid),
                               provider->GetUserContext()->GetSettings()->MediaFolder)
                    .LoadUploadJobs()
                    .empty());
}

}  // namespace
