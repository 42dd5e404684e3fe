// Uploads of an account whose password was changed at the service: the service refuses the
// account's credential, each photo ends with the request to sign in again, and none is dropped:
// each stays waiting in the account's store with its copies, and the account's next sign-in, with
// the new password, offers it; uploaded then, each reaches the service once, with its title.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/store/cache_database.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/upload_fixture.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/service_fixture.h"
#include "tools/service/credentials.h"

namespace {

namespace fs = std::filesystem;

class UploadRefusedCredentialTest : public lumivale::test::UploadServiceTest {
protected:
    void SetUp() override {
        UploadServiceTest::SetUp();
        alice = service.add_account("refused-credential@example.org", "secret");
    }

    // The user changes the account's password at the service.
    void ChangePasswordAtService(const std::string& password) {
        const std::string hash = lumivale::service::password_hash(password);
        service.store().with([&](auto& state) { state.accounts.at(alice.uid).hash = hash; });
    }

    // The account's photos on the service, by original name, with their titles.
    std::multimap<std::string, std::string> Listed() {
        std::multimap<std::string, std::string> listed;
        for (const auto& item : service.store().media_of(alice.uid)) {
            listed.emplace(item.attributes.at("original.name"), item.description);
        }
        return listed;
    }

    lumivale::test::TestAccount alice;
};

TEST_F(UploadRefusedCredentialTest, PhotosRefusedForTheCredentialWaitForTheNextSignIn) {
    Logic::Controller controller(provider);
    auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));

    ChangePasswordAtService("renewed");
    controller.RecordPutBatch({Photo("r-1.jpg", 1), Photo("r-2.jpg", 2)}, L"Batch");
    controller.RecordPut(Photo("r-3.jpg", 3), L"Alone");
    lumivale::test::WaitForQueuedJobs();

    EXPECT_EQ(lumivale::test::UploadFailureTexts(*provider),
              std::vector<std::wstring>(3, Logic::CredentialRefusedText));
    EXPECT_TRUE(Listed().empty());
    const auto kept = context->GetCacheDatabase()->LoadUploadJobs();
    EXPECT_EQ(kept.size(), 3U);
    for (const auto& record : kept) {
        record->SetFolder(context->GetStorageFolder());
        EXPECT_TRUE(Logic::HasUploadCopies(*record)) << Logic::OriginalFileName(*record);
    }

    // Signed in again with the new password: the three photos are offered, and sent once each.
    provider->ResetUserContext();
    context = lumivale::test::SignIn(provider, alice.uid, "renewed");
    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
    const auto offered = lumivale::test::OfferedUploads(*context);
    EXPECT_EQ(offered.size(), 3U);
    for (const auto& record : offered) {
        controller.RecordPutPending(record);
    }
    lumivale::test::WaitForQueuedJobs();
    EXPECT_EQ(Listed(), (std::multimap<std::string, std::string>{
                            {"r-1.jpg", "Batch"}, {"r-2.jpg", "Batch"}, {"r-3.jpg", "Alone"}}));
    EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());
}

}  // namespace
