// A service whose photo ids carry no "/" ("m-0001"): the sign-in lists its photos, their files
// are fetched under the whole id's name, and an upload goes through with its title, named the
// same way, all through HTTPS to the local service.
#include <filesystem>
#include <fstream>

#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/record_put.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/service_fixture.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;

// Each test gets its own service and provider. The image scaler and the endpoints are
// process-wide, so TearDown puts both back, and drops the signed-in context first.
class PlainIdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.export_environment();
        Interop::ResetEndpoints();
        lumivale::imaging::InstallImageScaler();
    }
    void TearDown() override {
        provider->ResetUserContext();
        Logic::SetImageScaler({});
        Interop::ResetEndpoints();
        lumivale::test::Service::clear_environment();
    }

    lumivale::test::Service service{{.plain_ids = true}};
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
};

TEST_F(PlainIdsTest, PhotosAreListedFetchedAndUploadedWithTheirTitle) {
    const auto alice = service.add_account("alice@example.org", "secret");
    const std::string listed = service.add_photo(alice.uid, "Listed");
    // Guards the premise: with a "/" in the id, the file name checks below would no longer cover
    // the plain form.
    ASSERT_EQ(listed.find('/'), std::string::npos) << listed;

    const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
    // The filter takes the account's own photos by their original stream; one photo was added, so
    // exactly one stream is expected.
    Logic::RecordStreamAutoFilter own(core::utf8_to_wide(alice.uid),
                                      Logic::RecordStreamType::Original, 0, provider);
    const auto streams = own.GetRecords();
    ASSERT_EQ(streams.size(), 1U);
    EXPECT_EQ(streams[0]->GetRecord()->GetGuid(), core::utf8_to_wide(listed));
    EXPECT_EQ(streams[0]->GetRecord()->GetDescription(), L"Listed");
    // The fetch is executed directly instead of being queued, so its file can be checked as soon
    // as it returns.
    Logic::RecordStreamGetIOReq fetch(provider, streams[0]);
    ASSERT_TRUE(fetch.Execute());
    const fs::path fetched = core::to_path(streams[0]->GetLocalLink());
    // The whole id becomes the file's stem: "m-0001" is stored as "m-0001.jpg".
    EXPECT_EQ(fetched.filename(), listed + ".jpg");
    EXPECT_TRUE(fs::is_regular_file(fetched));

    const fs::path photo = lumivale::test::PrivateHome() / "Plain.jpg";
    std::ofstream(photo, std::ios::binary) << lumivale::test::Service::jpeg(320, 240, 3);
    // Forgets the events of the sign-in and the fetch, so that the counts below belong to the
    // upload alone.
    provider->ClearRecords();
    Logic::IOReqManager::instance()->Add(
        std::make_shared<Logic::RecordPutIOReq>(core::from_path(photo), L"Beach", provider));
    // The upload runs as a queued job; its events and the service's store are complete only after
    // this wait.
    lumivale::test::WaitForQueuedJobs();
    EXPECT_EQ(provider->Count<Ev::RecordPutFailed>(), 0U);
    // Must stop the test on failure, since the first of these events is read by index further
    // down.
    ASSERT_EQ(provider->Count<Ev::RecordPutSucceeded>(), 1U);
    EXPECT_EQ(provider->Count<Ev::RecordDescriptionUpdateSucceeded>(), 1U);

    const auto media = service.store().media_of(alice.uid);
    // The photo added at the start and the uploaded one; the upload is expected second, at index
    // 1.
    ASSERT_EQ(media.size(), 2U);
    EXPECT_TRUE(media[1].committed);
    EXPECT_EQ(media[1].description, "Beach");
    const auto record = provider->Events<Ev::RecordPutSucceeded>()[0].GetRecord();
    EXPECT_EQ(record->GetGuid(), core::utf8_to_wide(media[1].guid));
    EXPECT_FALSE(context->FindRecord(record)->IsEmpty());
    // The source was "Plain.jpg", so a match here shows that both local copies took the id given
    // by the service.
    for (const auto* type : {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
        const fs::path stored = core::to_path(record->GetStream(*type)->GetLocalLink());
        EXPECT_EQ(stored.filename(), media[1].guid + ".jpg");
        EXPECT_TRUE(fs::is_regular_file(stored)) << stored;
    }
}

}  // namespace
